#!/usr/bin/env bash
# Runs every ```sh block of doc/ldap-setup.md, in order, in one shell, against a
# private slapd set up as Debian's package leaves it (cn=config, one mdb
# database, an administrator, the default access rules), then checks the stored
# entry. Usage: ldap_setup_test.sh SOURCE_DIR BUILD_DIR   (77: no slapd)
set -euo pipefail
source_dir=$1
build=$(cd "$2" && pwd)
PATH=$build/bin:/usr/sbin:$PATH
command -v slapd >/dev/null && command -v ldapadd >/dev/null || { echo "SKIP: no slapd"; exit 77; }
work=$(mktemp -d /tmp/ksetup-XXXX)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/db" "$work/registry" "$work/home"
socket=$(printf %s "$work/ldapi" | sed 's|/|%2F|g')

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
olcDbDirectory: $work/db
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
} >"$work/config.ldif"
head -n -6 "$work/config.ldif" >"$work/cn-config.ldif"
tail -n 5 "$work/config.ldif" >"$work/suffix.ldif"
slapadd -n 0 -F "$work/config" -l "$work/cn-config.ldif" >"$work/slapadd.log" 2>&1 ||
  { cat "$work/slapadd.log"; exit 1; }
slapadd -n 1 -F "$work/config" -l "$work/suffix.ldif" >>"$work/slapadd.log" 2>&1 ||
  { cat "$work/slapadd.log"; exit 1; }

port=
for try in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 20000))
  slapd -d none -h "ldap://127.0.0.1:$candidate/ ldapi://$socket" -F "$work/config" &
  pid=$!
  for _ in $(seq 50); do
    if ldapsearch -x -H "ldapi://$socket" -s base -b "" >/dev/null 2>&1; then port=$candidate; break; fi
    sleep 0.05
  done
  [ -n "$port" ] && break
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=
done
[ -n "$port" ] || { echo "FAIL: slapd did not start"; exit 1; }

export LDAPI="ldapi://$socket" HOST=127.0.0.1 PORT=$port ADMIN_PASSWORD=admin-secret
export SERVICE_PASSWORD=service-secret SCHEMA=$source_dir/packaging/ldap/kovaintr.ldif
export KOVA_REGISTRY_DIR=$work/registry HOME=$work/home TMPDIR=$work
export LDAPNOINIT=1
kovactl register >/dev/null

# The blocks of the guide, as one script.
awk '/^```sh$/ {on=1; next} /^```$/ {on=0; next} on' "$source_dir/doc/ldap-setup.md" \
  >"$work/guide.sh"
[ "$(grep -c . "$work/guide.sh")" -gt 20 ] || { echo "FAIL: no blocks found"; exit 1; }
bash -euo pipefail "$work/guide.sh" >"$work/guide.out" 2>&1 || {
  cat "$work/guide.out"
  echo "FAIL: the guide's commands failed"
  exit 1
}
grep -q '^mainframe$' "$work/guide.out" || { cat "$work/guide.out"; echo "FAIL: kovactl get"; exit 1; }
grep -q '^dn: cn=a.lms,ou=kovas,dc=example,dc=org$' "$work/guide.out" ||
  { cat "$work/guide.out"; echo "FAIL: no entry"; exit 1; }
grep -q 'ldap  ou=kovas,dc=example,dc=org  active  reachable' "$work/guide.out" ||
  { cat "$work/guide.out"; echo "FAIL: kovactl kovas"; exit 1; }
echo "ldap-setup.md: every command ran"
