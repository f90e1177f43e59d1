#!/usr/bin/env bash
# Remakes the seed databases of the database-file fuzz target (the target
# writes each as test.s3db; here they end in .db): small real
# files (512-byte pages) of the shapes the commands meet, good and bad.
#   tests/fuzz/make-seeds.sh
set -euo pipefail

out="$(cd "$(dirname "$0")" && pwd)/corpus/database_file"
mkdir -p "$out"

make_db() {
    local name=$1 sql=$2
    rm -f "$out/$name"
    sqlite3 "$out/$name" "PRAGMA page_size=512; $sql"
}

make_db adm-empty.db "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);"
make_db adm-rows.db "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, note);
  INSERT INTO adm (f_user, note) VALUES ('1', NULL), ('2', 2), ('3', 3.5), ('4', x'00ff'), (NULL, 'text');"
make_db adm-only-f_user.db "CREATE TABLE adm (f_user);
  INSERT INTO adm VALUES ('a'), (1);"
make_db adm-unique.db "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT UNIQUE);
  INSERT INTO adm (f_user) VALUES ('1');"
make_db adm-check.db "CREATE TABLE adm (f_user TEXT NOT NULL CHECK (length(f_user) < 2));"
make_db adm-trigger.db "CREATE TABLE adm (f_user TEXT);
  CREATE TRIGGER refuse BEFORE INSERT ON adm WHEN NEW.f_user = '7' BEGIN SELECT RAISE(ABORT, 'seven'); END;"
make_db adm-without-rowid.db "CREATE TABLE adm (f_user TEXT PRIMARY KEY) WITHOUT ROWID;
  INSERT INTO adm VALUES ('x');"
make_db adm-view.db "CREATE TABLE t (f_user TEXT); INSERT INTO t VALUES ('v');
  CREATE VIEW adm AS SELECT f_user FROM t;"
make_db adm-no-f_user.db "CREATE TABLE adm (other TEXT); INSERT INTO adm VALUES ('o');"
make_db no-adm.db "CREATE TABLE other (f_user TEXT);"
make_db adm-auto-vacuum.db "PRAGMA auto_vacuum=FULL; CREATE TABLE adm (f_user TEXT);
  INSERT INTO adm VALUES (zeroblob(600));"
make_db adm-overflow.db "CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES (printf('%.900c', 'y'));"
make_db adm-wal.db "PRAGMA journal_mode=WAL; CREATE TABLE adm (f_user TEXT); INSERT INTO adm VALUES ('w');" >/dev/null
: > "$out/zero-length.db"
printf 'this is not a database\n' > "$out/text.db"
ls -l "$out"
