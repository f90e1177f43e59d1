#!/usr/bin/env bash
# Downloads one Debian source package without touching the
# system's apt configuration: the source list is derived at run time from
# the machine's own binary entries (same archives, suites and keys, type
# deb-src) and apt's state and cache live in a private folder.
#   apt-source.sh <private apt folder> <destination folder> <package>=<version>
set -euo pipefail

apt_dir=$1
destination=$2
package_spec=$3

mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/etc/preferences.d" \
    "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$destination"

# The libraries' downloads run side by side in a parallel build, and apt's own
# locking is off (its lock files belong to the system's apt): one download at
# a time updates and reads the private lists.
exec 9>"$apt_dir/.lock"
flock 9

# One-line entries: "deb [options] uri suite components" -> "deb-src ...".
derive_one_line() {
    sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$1"
}

# deb822 stanzas: keep the enabled ones of type deb, as type deb-src.
derive_deb822() {
    awk '
        function flush() {
            if (stanza != "" && is_deb && enabled) printf "%s\n", stanza
            stanza = ""; is_deb = 0; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        tolower($1) == "types:" {
            for (i = 2; i <= NF; i++) if ($i == "deb") is_deb = 1
            stanza = stanza "Types: deb-src\n"; next
        }
        tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0; next }
        { stanza = stanza $0 "\n" }
        END { flush() }
    ' "$1"
}

: > "$apt_dir/etc/sources.list"
[ -f /etc/apt/sources.list ] && derive_one_line /etc/apt/sources.list >> "$apt_dir/etc/sources.list"
rm -f "$apt_dir/etc/sources.list.d/"*
for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && derive_one_line "$file" >> "$apt_dir/etc/sources.list"
done
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && derive_deb822 "$file" > "$apt_dir/etc/sources.list.d/$(basename "$file")"
done

apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/etc/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/etc/sources.list.d"
    -o "Dir::Etc::PreferencesParts=$apt_dir/etc/preferences.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
)

# Refresh the private lists only when they do not know the wanted version.
if ! apt-get "${apt_options[@]}" source --print-uris -qq "$package_spec" >/dev/null 2>&1; then
    apt-get "${apt_options[@]}" update -qq
fi
cd "$destination"
apt-get "${apt_options[@]}" source --download-only -qq "$package_spec"
