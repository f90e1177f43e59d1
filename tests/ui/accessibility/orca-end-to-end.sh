#!/usr/bin/env bash
# The program as a blind user hears it: the screen reader Orca itself, with
# its default settings, on a private virtual X display with its own D-Bus
# session, AT-SPI registry and speech server. The speech server's generic
# output module hands each utterance to a script that appends it to a file
# instead of speaking it; tests/ui/accessibility/orca_end_to_end.py walks the program with
# the keyboard and checks what was said. The Orca is the test's own
# (own_orca.py): it stops no Orca of the user's, and none stops it.
#   tests/ui/accessibility/orca-end-to-end.sh PATH/TO/dbtest
# Exits 77 (skipped) only when no X server can be started here.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/end-to-end-setup.sh"

start_end_to_end "$@"
need orca orca
need speech-dispatcher speech-dispatcher
need /usr/lib/speech-dispatcher-modules/sd_generic speech-dispatcher
need xdotool xdotool

# Nothing of the user's: settings, runtime files and caches all in the
# scratch folder; English, as Orca's messages are checked.
mkdir -p "$WORK/home" "$WORK/run" "$WORK/speech/modules" "$WORK/speech-logs"
chmod 700 "$WORK/run"
export HOME=$WORK/home XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/home/.config
export XDG_DATA_HOME=$WORK/home/.local/share XDG_CACHE_HOME=$WORK/home/.cache
export LC_ALL=C.UTF-8 LANGUAGE=en
unset LANG

# The speech server: the generic module runs the script once per utterance.
# Its audio output goes nowhere (libao's null driver), as no module plays
# sound here; no delimiter splits an utterance.
UTTERANCES=$WORK/utterances.txt
cat >"$WORK/say.sh" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$1" >>"$UTTERANCES"
SCRIPT
chmod +x "$WORK/say.sh"
echo "default_driver=null" >"$HOME/.libao"
cat >"$WORK/speech/speechd.conf" <<CONF
LogLevel 3
LogDir "$WORK/speech-logs"
AudioOutputMethod "libao"
AddModule "generic" "sd_generic" "generic.conf"
DefaultModule generic
DefaultLanguage "en"
CONF
cat >"$WORK/speech/modules/generic.conf" <<CONF
GenericExecuteSynth "$WORK/say.sh \'\$DATA\'"
GenericMaxChunkLength 100000
GenericDelimiters "~"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "file"
DefaultVoice "file"
CONF
export SPEECHD_ADDRESS=unix_socket:$WORK/run/speechd.sock
speech-dispatcher --run-single --timeout 0 --config-dir "$WORK/speech" --communication-method unix_socket \
    --socket-path "$WORK/run/speechd.sock" --log-dir "$WORK/speech-logs" --pid-file "$WORK/run/speechd.pid" \
    >"$WORK/speech-logs/server.out" 2>&1 &
stop_on_exit $!
for _ in $(seq 100); do
    [ -S "$WORK/run/speechd.sock" ] && break
    sleep 0.1
done
if [ ! -S "$WORK/run/speechd.sock" ]; then
    echo "The speech server did not start:" >&2
    cat "$WORK/speech-logs/"* >&2
    exit 1
fi

# The D-Bus session carries the accessibility bus's address; the walk starts
# the bus launcher, the registry, Orca and the program inside it.
unset QT_QPA_PLATFORM AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- "$PYTHON" -B -u "$HERE/orca_end_to_end.py" "$WORK/dbtest" "$UTTERANCES" "$WORK" \
    2> >(grep -v "Failed to set fd limit" >&2)
