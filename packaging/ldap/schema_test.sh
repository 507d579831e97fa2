#!/usr/bin/env bash
# The shipped schema in both forms: slapd takes kovaintr.schema in a slapd.conf
# and kovaintr.ldif in a cn=config folder, and both define the same three
# names. Usage: schema_test.sh   Exit status 77: no slapd tools.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PATH=/usr/sbin:$PATH
command -v slaptest >/dev/null && command -v slapadd >/dev/null || { echo "SKIP: no slapd"; exit 77; }
schema_dir=/etc/ldap/schema
[ -f $schema_dir/core.ldif ] || { echo "SKIP: no core schema"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# slapd.conf with the .schema file.
cat >"$work/slapd.conf" <<CONF
include $schema_dir/core.schema
include $here/kovaintr.schema
CONF
slaptest -u -f "$work/slapd.conf" >"$work/out1" 2>&1 || { cat "$work/out1"; exit 1; }

# A cn=config folder with the .ldif file.
mkdir "$work/config"
cat >"$work/base.ldif" <<LDIF
dn: cn=config
objectClass: olcGlobal
cn: config

dn: cn=schema,cn=config
objectClass: olcSchemaConfig
cn: schema

LDIF
cat "$schema_dir/core.ldif" >>"$work/base.ldif"
echo >>"$work/base.ldif"
grep -v '^#' "$here/kovaintr.ldif" >>"$work/base.ldif"
slapadd -n 0 -F "$work/config" -l "$work/base.ldif" >"$work/out2" 2>&1 || { cat "$work/out2"; exit 1; }
slaptest -u -F "$work/config" >"$work/out3" 2>&1 || { cat "$work/out3"; exit 1; }
# LDIF folds long lines: a line starting with a blank continues the one above.
loaded=$(sed ':a;N;$!ba;s/\n //g' "$work"/config/cn=config/cn=schema/*kovaintr.ldif)

for name in corvantaFileContentsBinary corvantaFolder corvantaFileBinary; do
  grep -q "NAME '$name'" "$here/kovaintr.schema" || { echo "FAIL: $name not in the .schema"; exit 1; }
  grep -q "NAME '$name'" <<<"$loaded" || { echo "FAIL: $name not loaded from the .ldif"; exit 1; }
done
echo "schema: both forms load"
