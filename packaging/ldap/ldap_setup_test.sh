#!/usr/bin/env bash
# Runs every ```sh block of doc/ldap-setup.md, in order, in one shell, against
# two private slapd set up as Debian's package leaves it (cn=config, one mdb
# database, an administrator, the default access rules), the first as the
# guide's server and the second as its replica; stops the first where the guide
# says so, and checks what the commands printed before and after.
# Usage: ldap_setup_test.sh SOURCE_DIR BUILD_DIR   (77: no slapd)
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
PATH=$build/bin:/usr/sbin:$PATH
command -v slapd >/dev/null && command -v ldapadd >/dev/null || { echo "SKIP: no slapd"; exit 77; }
work=$(mktemp -d /tmp/ksetup-XXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/registry" "$work/home"

# Server N (1 or 2) as the package leaves it, in $work/sN; sets pid, port and
# socket of the started server.
start_server() {
  local dir=$work/s$1
  mkdir -p "$dir/config" "$dir/db"
  socket=$(printf %s "$dir/ldapi" | sed 's|/|%2F|g')
  {
    printf 'dn: cn=config\nobjectClass: olcGlobal\ncn: config\n\n'
    printf 'dn: cn=module{0},cn=config\nobjectClass: olcModuleList\ncn: module{0}\n'
    printf 'olcModulePath: /usr/lib/ldap\nolcModuleLoad: back_mdb\n\n'
    printf 'dn: cn=schema,cn=config\nobjectClass: olcSchemaConfig\ncn: schema\n\n'
    for schema in core cosine nis inetorgperson; do cat "/etc/ldap/schema/$schema.ldif"; echo; done
    cat <<LDIF
dn: olcDatabase={0}config,cn=config
objectClass: olcDatabaseConfig
olcDatabase: {0}config
olcAccess: to * by dn.exact=gidNumber=0+uidNumber=0,cn=peercred,cn=external,cn=auth manage by * break

dn: olcDatabase={1}mdb,cn=config
objectClass: olcDatabaseConfig
objectClass: olcMdbConfig
olcDatabase: {1}mdb
olcSuffix: dc=example,dc=org
olcDbDirectory: $dir/db
olcRootDN: cn=admin,dc=example,dc=org
olcRootPW: admin-secret
olcAccess: {0}to attrs=userPassword by self write by anonymous auth by * none
olcAccess: {1}to * by * read

dn: dc=example,dc=org
objectClass: dcObject
objectClass: organization
o: example
dc: example
LDIF
  } >"$dir/config.ldif"
  head -n -6 "$dir/config.ldif" >"$dir/cn-config.ldif"
  tail -n 5 "$dir/config.ldif" >"$dir/suffix.ldif"
  slapadd -n 0 -F "$dir/config" -l "$dir/cn-config.ldif" >"$dir/slapadd.log" 2>&1 ||
    { cat "$dir/slapadd.log"; exit 1; }
  slapadd -n 1 -F "$dir/config" -l "$dir/suffix.ldif" >>"$dir/slapadd.log" 2>&1 ||
    { cat "$dir/slapadd.log"; exit 1; }

  port=
  for try in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 20000))
    slapd -d none -h "ldap://127.0.0.1:$candidate/ ldapi://$socket" -F "$dir/config" &
    pid=$!
    pids+=("$pid")
    for _ in $(seq 50); do
      if ldapsearch -x -H "ldapi://$socket" -s base -b "" >/dev/null 2>&1; then
        port=$candidate
        break
      fi
      sleep 0.05
    done
    [ -n "$port" ] && break
    kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  done
  [ -n "$port" ] || { echo "FAIL: slapd $1 did not start"; exit 1; }
}

start_server 2
export LDAPI2="ldapi://$socket" HOST2=127.0.0.1 PORT2=$port
start_server 1
first_pid=$pid
export LDAPI="ldapi://$socket" HOST=127.0.0.1 PORT=$port ADMIN_PASSWORD=admin-secret
export SERVICE_PASSWORD=service-secret SCHEMA=$source_dir/packaging/ldap/kovaintr.ldif
export KOVA_REGISTRY_DIR=$work/registry HOME=$work/home TMPDIR=$work
export LDAPNOINIT=1
kovactl register >/dev/null

# The blocks of the guide, as one script; where the guide has the reader stop
# the first server, the script stops the private one and says so.
stop_first="kill $first_pid; for _ in \$(seq 100); do"
stop_first+=" ldapsearch -x -H \"\$LDAPI\" -s base -b '' >/dev/null 2>&1 || break;"
stop_first+=" sleep 0.05; done; echo '--- first server stopped ---'"
awk -v stop="$stop_first" '
  /^<!-- ldap_setup_test: the first server stops here -->$/ {print stop; stopped=1; next}
  /^```sh$/ {on=1; next}
  /^```$/ {on=0; next}
  on
  END {if (!stopped) exit 1}' "$source_dir/doc/ldap-setup.md" >"$work/guide.sh" ||
  { echo "FAIL: the guide does not stop the first server"; exit 1; }
[ "$(grep -c . "$work/guide.sh")" -gt 20 ] || { echo "FAIL: no blocks found"; exit 1; }
bash -euo pipefail "$work/guide.sh" >"$work/guide.out" 2>&1 || {
  cat "$work/guide.out"
  echo "FAIL: the guide's commands failed"
  exit 1
}
grep -q '^mainframe$' "$work/guide.out" || { cat "$work/guide.out"; echo "FAIL: kovactl get"; exit 1; }
grep -q '^dn: cn=a.lms,ou=kovas,dc=example,dc=org$' "$work/guide.out" ||
  { cat "$work/guide.out"; echo "FAIL: no entry"; exit 1; }
# With both servers up the first path is active, the replica reachable; with
# the first one stopped the replica is active and serves the file.
sed '/^--- first server stopped ---$/,$d' "$work/guide.out" >"$work/before.out"
sed '1,/^--- first server stopped ---$/d' "$work/guide.out" >"$work/after.out"
expect() {
  grep -q -- "$2" "$work/$1.out" || { cat "$work/guide.out"; echo "FAIL: $1: $2"; exit 1; }
}
expect before 'Path1  ldap  ou=kovas,dc=example,dc=org  active  reachable'
expect before 'Path2  ldap  ou=kovas,dc=example,dc=org  reachable'
expect after 'Path1  ldap  ou=kovas,dc=example,dc=org  unreachable'
expect after 'Path2  ldap  ou=kovas,dc=example,dc=org  active  reachable'
expect after '^mainframe$'
expect after 'Server: 127.0.0.1:[0-9]* (LDAP result 81)'
[ "$(grep -c '^dn: cn=a.lms,ou=kovas,dc=example,dc=org$' "$work/before.out")" = 2 ] ||
  { cat "$work/guide.out"; echo "FAIL: the replica does not hold the file"; exit 1; }
# What the guide says of writes to the replica: refused, the copy kept.
if kovactl set "<Shared>/a.lms" Session Host backup >"$work/set.out" 2>&1; then
  cat "$work/set.out"; echo "FAIL: the replica took a write"; exit 1
fi
kovactl unsaved >"$work/unsaved.out" 2>&1 || true
grep -q '<Shared>' "$work/unsaved.out" ||
  { cat "$work/set.out" "$work/unsaved.out"; echo "FAIL: no unsaved copy"; exit 1; }
echo "ldap-setup.md: every command ran"
