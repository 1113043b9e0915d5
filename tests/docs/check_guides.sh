#!/usr/bin/env bash
# Keeps the IT guides' commands true to this build.
#   check_guides.sh BIN_FOLDER SOURCE_FOLDER
#
# Every fenced block of docs/guide.en.md and docs/guide.ko.md starts with "# check: KIND":
#   files          run in a sandbox folder with the built programs (paths below mapped into it)
#   firebird-conf  run against a copy of /etc/firebird/3.0 bind-mounted over it in a private
#                  user and mount namespace (unshare -r -m); the copy's result is then checked
#   unit-excerpt   an excerpt of packaging/systemd units: every line must be in the unit it names
#   shown-only     changes the host (passwords, services, packages) or needs the database: never run
# Both guides must hold the same blocks apart from their comment lines. Every sh block must parse,
# and every brivoctl command in the guides and the units must be accepted by this build's brivoctl.
# The units must pass systemd-analyze verify. Nothing here talks to any address; nothing on /etc,
# /var or /srv is changed.
set -uo pipefail

bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
guides=("$src/docs/guide.en.md" "$src/docs/guide.ko.md")
units="$src/packaging/systemd"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root (a files block gives a folder to the firebird user; the Firebird configuration is copied from /etc)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One file per block: NNN-LINE.LANG, the line number of its opening fence in the name.
extract() { # extract GUIDE FOLDER
    mkdir -p "$2"
    awk -v out="$2" '
        /^```/ {
            if (!inside) {
                inside = 1; n++; lang = substr($0, 4); if (lang == "") lang = "none"
                file = sprintf("%s/%03d-%d.%s", out, n, NR, lang); printf "" > file; next
            }
            inside = 0; close(file); next
        }
        inside { print > file }
        END { if (inside) { print FILENAME ": a block is not closed" > "/dev/stderr"; exit 1 } }
    ' "$1"
}

kindOf() { sed -n '1s/^# check: \([a-z-]*\)$/\1/p' "$1"; }
where() { local name=${1##*/}; name=${name#*-}; echo "${2##*/}:${name%%.*}"; }
commandsOf() { sed '1d' "$1" | grep -v -E '^[[:space:]]*#'; }

for guide in "${guides[@]}"; do
    [ -f "$guide" ] || { fail "${guide##*/} is missing"; continue; }
    extract "$guide" "$work/blocks/${guide##*/}" || fail "${guide##*/}: cannot read its blocks"
done
en="$work/blocks/guide.en.md"
ko="$work/blocks/guide.ko.md"

# Every block is marked, with a kind that fits its language, and sh blocks parse.
for guide in "${guides[@]}"; do
    for block in "$work/blocks/${guide##*/}"/*; do
        [ -e "$block" ] || continue
        kind=$(kindOf "$block")
        lang=${block##*.}
        case "$kind" in
            files | firebird-conf | shown-only)
                [ "$lang" = sh ] || fail "$(where "$block" "$guide"): a $kind block must be \`\`\`sh" ;;
            unit-excerpt)
                [ "$lang" = ini ] || fail "$(where "$block" "$guide"): a unit-excerpt block must be \`\`\`ini" ;;
            *) fail "$(where "$block" "$guide"): the block has no \"# check: files|firebird-conf|unit-excerpt|shown-only\" line" ;;
        esac
        if [ "$lang" = sh ] && ! bash -n "$block" 2>"$work/syntax"; then
            fail "$(where "$block" "$guide"): does not parse: $(cat "$work/syntax")"
        fi
    done
done

# The Korean guide holds the English guide's blocks, in the same order (comment lines may differ).
enBlocks=("$en"/*)
koBlocks=("$ko"/*)
if [ "${#enBlocks[@]}" -ne "${#koBlocks[@]}" ]; then
    fail "guide.en.md has ${#enBlocks[@]} blocks, guide.ko.md ${#koBlocks[@]}"
else
    for i in "${!enBlocks[@]}"; do
        e=${enBlocks[$i]} k=${koBlocks[$i]}
        diff -u <(head -1 "$e"; commandsOf "$e") <(head -1 "$k"; commandsOf "$k") >"$work/diff"
        if [ $? -ne 0 ] || [ "${e##*.}" != "${k##*.}" ]; then
            fail "$(where "$e" guide.en.md) and $(where "$k" guide.ko.md) differ:"
            cat "$work/diff" >&2
        fi
    done
fi

# Every brivoctl command line is accepted by this build: its command and options parse.
checkBrivoctl() { # checkBrivoctl TEXT_WITH_BRIVOCTL PLACE
    local words
    read -r -a words <<<"${1#*brivoctl }"
    "$bin/brivoctl" "${words[@]}" --help </dev/null >/dev/null 2>"$work/brivoctl.err"
    local problem
    problem=$(grep -m1 '^brivoctl: ' "$work/brivoctl.err")
    if [ -n "$problem" ]; then
        fail "$2: brivoctl ${words[*]}: $problem"
    fi
}
brivoctlLines() { # the brivoctl part of each line, up to a pipe, redirection or list operator
    grep -o -E '(^|[[:space:]/])brivoctl [^|;&<>#]*' "$1" | sed -E 's/^[[:space:]]*//'
}
for guide in "${guides[@]}"; do
    for block in "$work/blocks/${guide##*/}"/*.sh; do
        [ -e "$block" ] || continue
        while IFS= read -r line; do
            checkBrivoctl "$line" "$(where "$block" "$guide")"
        done < <(brivoctlLines "$block")
    done
done
for unit in "$units"/*.service; do
    while IFS= read -r line; do
        checkBrivoctl "$line" "${unit##*/}"
    done < <(grep -E '^Exec' "$unit" | brivoctlLines /dev/stdin)
done

# Unit excerpts: every line is in the unit the comment above it names.
for block in "$en"/*.ini; do
    [ -e "$block" ] || continue
    unit=""
    while IFS= read -r line; do
        case "$line" in
            "# check:"* | "") ;;
            "# /"*) unit="$units/${line##*/}" ;;
            "#"*) ;;
            *)
                if [ -z "$unit" ] || [ ! -f "$unit" ]; then
                    fail "$(where "$block" guide.en.md): no unit named before \"$line\" (a comment line \"# /usr/lib/systemd/.../NAME\")"
                elif ! grep -q -F -x -- "$line" "$unit"; then
                    fail "$(where "$block" guide.en.md): \"$line\" is not in ${unit##*/}"
                fi ;;
        esac
    done <"$block"
done

# files blocks, in order, in one sandbox: installed paths are mapped into it, so a block that
# names another host path fails here instead of touching it.
sandbox="$work/sandbox"
mkdir -p "$sandbox/home" "$sandbox/etc" "$sandbox/nohome"
mapPaths() {
    sed -e "s#/etc/zelvobrivo#$sandbox/etc/zelvobrivo#g" \
        -e "s#/var/backups/zelvobrivo#$sandbox/backups#g" \
        -e "s#/srv/zelvobrivo-updates#$sandbox/srv#g" \
        -e "s#/usr/lib/zelvobrivo/#$bin/#g" "$1"
}
runBlock() { # runBlock FILE PLACE [PREFIX...]: the block under bash -e with sudo as a plain call
    local file=$1 place=$2
    shift 2
    {
        echo 'set -euo pipefail'
        echo 'sudo() { "$@"; }'
        cat "$file"
    } >"$work/run.sh"
    if ! printf 'guide-test-password\n' | env HOME="$sandbox/home" ZELVOBRIVO_HOME="$sandbox/nohome" \
        PATH="$bin:$PATH" "$@" bash "$work/run.sh" >"$work/run.out" 2>&1; then
        fail "$place: the commands failed:"
        sed 's/^/    /' "$work/run.out" >&2
        return 1
    fi
}
for block in "$en"/*.sh; do
    [ "$(kindOf "$block")" = files ] || continue
    mapPaths "$block" >"$work/mapped"
    if grep -n -E '(^|[[:space:]=])/(etc|var|srv|opt|usr/lib/zelvobrivo)(/|[[:space:]]|$)' "$work/mapped" >"$work/host"; then
        fail "$(where "$block" guide.en.md): names a host path this test does not map: $(cat "$work/host")"
        continue
    fi
    (cd "$sandbox/home" && runBlock "$work/mapped" "$(where "$block" guide.en.md)")
done

# What the files blocks must leave behind.
private() { # private FILE PLACE: exists, owner-only
    if [ ! -f "$1" ]; then fail "$2: ${1#"$sandbox"/} was not written"; return; fi
    [ "$(stat -c %a "$1")" = 600 ] || fail "$2: ${1#"$sandbox"/} is mode $(stat -c %a "$1"), not 600"
}
private "$sandbox/etc/zelvobrivo/zelvobrivo.conf" "the server's settings"
{ tr -d '\r' <"$sandbox/etc/zelvobrivo/zelvobrivo.conf"; } 2>/dev/null | grep -q -x 'IP=127.0.0.1' ||
    fail "the server's settings do not name the server 127.0.0.1"
[ "$(stat -c %a "$sandbox/etc/zelvobrivo" 2>/dev/null)" = 700 ] || fail "/etc/zelvobrivo is not mode 700"
station="$sandbox/home/.local/share/zelvobrivo"
private "$station/zelvobrivo.conf" "the station's settings"
[ "$(stat -c %a "$station" 2>/dev/null)" = 700 ] || fail "the station's folder is not mode 700"
# The keyboard-type reader of the first setup, then the PC/SC reader of its own section.
for line in IP=192.168.0.10 MODEL=PCSC COMPORT=NONE PCSCREADER= UIDFORMAT=DEC; do
    { tr -d '\r' <"$station/zelvobrivo.conf"; } 2>/dev/null | grep -q -x "$line" ||
        fail "the station's settings do not hold $line"
done
[ "$(stat -c '%U %a' "$sandbox/backups" 2>/dev/null)" = "firebird 750" ] ||
    fail "the backup folder does not belong to the firebird user with mode 750"
private "$sandbox/home/zelvobrivo-update-key.pem" "the signing key"
for signed in upfile/BrivoChecker update/brivocheckerinf; do
    [ "$(stat -c %s "$sandbox/srv/$signed.sig" 2>/dev/null)" = 64 ] || fail "$signed.sig is not a 64-byte signature"
done

# firebird-conf blocks, in order, on a copy of the Firebird configuration mounted over the real one.
fbconf=/etc/firebird/3.0
if [ ! -f "$fbconf/firebird.conf" ] || [ ! -f "$fbconf/databases.conf" ]; then
    fail "no Firebird 3 configuration in $fbconf to copy"
elif ! unshare -r -m sh -c 'mount --bind "$0" "$0"' "$work" 2>"$work/unshare.err"; then
    echo "SKIP (firebird-conf blocks): no private user and mount namespace here: $(head -1 "$work/unshare.err")"
else
    copy="$work/fbconf"
    mkdir -p "$copy"
    cp "$fbconf"/*.conf "$copy/"
    # After each block the alias is what the guide's commands so far leave: the file of the last
    # registration, or nothing after the removal of its line.
    expected=""
    aliasLines() { grep -i -E '^[[:space:]]*zelvobrivo[[:space:]]*=' "$copy/databases.conf"; }
    for block in "$en"/*.sh; do
        [ "$(kindOf "$block")" = firebird-conf ] || continue
        runBlock "$block" "$(where "$block" guide.en.md)" \
            unshare -r -m sh -c 'mount --bind "$0" /etc/firebird/3.0 && exec "$@"' "$copy"
        while IFS= read -r line; do
            case "$line" in
                *"register-alias zelvobrivo "*)
                    file=${line##*register-alias zelvobrivo }
                    expected="zelvobrivo = ${file%% *}" ;;
                *zelvobrivo*databases.conf*) expected="" ;;
            esac
        done < <(commandsOf "$block")
        [ "$(aliasLines)" = "$expected" ] ||
            fail "$(where "$block" guide.en.md): databases.conf holds \"$(aliasLines)\" for the alias, not \"$expected\""
    done
    # Only RemoteBindAddress changed, to all interfaces.
    [ "$(grep -c -E '^[[:space:]]*RemoteBindAddress[[:space:]]*=' "$copy/firebird.conf")" = 1 ] &&
        grep -q -x 'RemoteBindAddress =' "$copy/firebird.conf" ||
        fail "firebird.conf: the server does not listen on all interfaces (RemoteBindAddress)"
    [ "$(diff "$fbconf/firebird.conf" "$copy/firebird.conf" | grep -c '^>')" = 1 ] ||
        fail "firebird.conf: more than the RemoteBindAddress line changed"
    # Every line other than the alias is kept.
    others() { grep -v -i -E '^[[:space:]]*zelvobrivo[[:space:]]*=' "$1"; }
    diff -q <(others "$fbconf/databases.conf") <(others "$copy/databases.conf") >/dev/null ||
        fail "databases.conf: lines other than the alias changed"
fi

# The units themselves, with the programs' paths pointed at this build.
if ! command -v systemd-analyze >/dev/null; then
    echo "SKIP (units): systemd-analyze is not installed"
else
    mkdir -p "$work/units" "$work/runtime"
    chmod 700 "$work/runtime"
    for unit in "$units"/*; do
        sed -e "s#/usr/bin/brivoctl#$bin/brivoctl#g" -e "s#/usr/bin/BrivoChecker#$bin/BrivoChecker#g" \
            "$unit" >"$work/units/${unit##*/}"
    done
    verify() { # verify LABEL [--user] UNITS...: fails on any complaint about our files
        local label=$1
        shift
        XDG_RUNTIME_DIR="$work/runtime" systemd-analyze verify "$@" >"$work/verify.out" 2>&1
        local status=$?
        if grep -q 'Failed to initialize manager' "$work/verify.out"; then
            echo "SKIP ($label): systemd-analyze cannot start a manager here: $(head -1 "$work/verify.out")"
        elif [ $status -ne 0 ] || grep -q -F "$work/units" "$work/verify.out"; then
            fail "systemd-analyze verify ($label):"
            sed 's/^/    /' "$work/verify.out" >&2
        fi
    }
    verify "system units" "$work/units/zelvobrivo-backup.service" "$work/units/zelvobrivo-backup.timer"
    verify "user unit" --user "$work/units/brivochecker.service"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures problem(s) in the guides or units" >&2
    exit 1
fi
echo "guides and units: all checks passed"
