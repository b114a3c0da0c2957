#!/bin/bash
# Tests of the command line; cli.sh FLUVIA BENT TEST runs one. BENT is the library of bent_pread.c.
set -euo pipefail

fluvia=$1
bent=$2
name=$3
here=$(dirname "$(realpath "$0")")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() {
  echo "$name: $*" >&2
  exit 1
}

# make_file NAME BYTES: no two parts of it are alike, and every run makes the same file.
make_file() {
  seq 1 100000000 2>/dev/null | head -c "$2" >"$1" || true
  [ "$(stat -c %s "$1")" -eq "$2" ] || fail "cannot make a file of $2 bytes"
}

# gives CODE COMMAND...: runs it with its output in the files out and err; it must return that code.
gives() {
  local code=0
  "${@:2}" >out 2>err || code=$?
  [ "$code" -eq "$1" ] || fail "exit code $code, not $1, from: ${*:2}; it said: $(cat err)"
}

says() {
  grep -qF -- "$1" err || fail "does not say \"$1\" but: $(cat err)"
}

silent() {
  [ ! -s err ] || fail "writes to standard error without need: $(cat err)"
}

cat_copies_the_file() {
  make_file file 5000000
  gives 0 "$fluvia" cat file
  cmp file out
  silent
  gives 0 "$fluvia" cat file -o copy --read-size 1000 --buffer 64K
  cmp file copy
}

# The addresses suffice for the program, but not for a read of that size.
cat_without_memory_ends_with_a_reason() {
  make_file file 1000000
  for way in "" --async; do
    gives 1 bash -c "ulimit -v 1000000; exec '$fluvia' cat file --read-size 1G $way"
    says "fluvia: no memory is left"
  done
}

cat_async_copies_the_file() {
  make_file file 5000000
  gives 0 "$fluvia" cat file --async
  cmp file out
  gives 0 "$fluvia" cat file --async --read-size 7K --length 100000 --offset 3000001
  cmp <(tail -c +3000002 file | head -c 100000) out
}

cat_takes_a_part() {
  make_file file 300000
  gives 0 "$fluvia" cat file --offset 100K --length 5
  cmp <(tail -c +102401 file | head -c 5) out
  gives 0 "$fluvia" cat file --offset 299999 --length 5
  cmp <(tail -c 1 file) out
  gives 0 "$fluvia" cat file --offset 1M
  [ ! -s out ] || fail "an offset past the end gives bytes"
  gives 0 "$fluvia" cat file --length 0
  [ ! -s out ] || fail "length 0 gives bytes"
}

cat_of_an_empty_file_is_empty() {
  : >empty
  for options in "" "--async" "--offset 10"; do
    # shellcheck disable=SC2086  # the words are meant to be split
    gives 0 "$fluvia" cat empty $options
    [ ! -s out ] || fail "an empty file gives bytes"
  done
}

cat_reports_what_it_streamed() {
  make_file file 100000
  gives 0 "$fluvia" cat file -o /dev/null --report report
  grep -qx "size    100000 bytes" report || fail "size in: $(cat report)"
  grep -qx "sha256  $(sha256sum <file | cut -d ' ' -f 1)" report || fail "checksum in: $(cat report)"
  gives 0 "$fluvia" cat file -o /dev/null --report -
  says "size    100000 bytes"
}

info_tells_the_facts() {
  make_file file 100000
  gives 0 "$fluvia" info file
  grep -q '^size *100000 bytes' out || fail "$(cat out)"
  grep -q '^seekable *yes' out || fail "$(cat out)"
  gives 0 "$fluvia" info file --json
  python3 - "$PWD/file" <<'END' || fail "$(cat out)"
import json, sys
facts = json.load(open("out"))
assert facts["source"] == sys.argv[1]
assert facts["size"] == 100000 and facts["seekable"] is True
assert facts["bufferSize"] == 2097152 and 0 <= facts["bufferedSize"] <= 100000
END
  : >empty
  gives 0 "$fluvia" info empty
  grep -q '^size *0 bytes' out || fail "$(cat out)"
}

info_json_is_valid_for_any_name() {
  local name=$'a "quoted"\\\n\xff<name>'
  make_file "$name" 10
  gives 0 "$fluvia" info "$name" --json
  python3 - "$PWD/" <<'END' || fail "$(cat out)"
import json, sys
facts = json.load(open("out", encoding="utf-8"))
assert facts["source"] == sys.argv[1] + 'a "quoted"\\\n\ufffd<name>', facts
END
}

check_passes_and_repeats_a_seed() {
  make_file file 3000000
  gives 0 "$fluvia" check file --count 200 --seed 7 --buffer 64K
  grep -q '^200 reads .* all equal (seed 7)$' out || fail "$(cat out)"
  cp out first
  gives 0 "$fluvia" check file --count 200 --seed 7 --buffer 64K
  cmp first out
  : >empty
  gives 0 "$fluvia" check empty --count 5
}

check_finds_a_wrong_byte() {
  # The plain reading is bent: byte 150000 is changed. Asan must be configured for the preload.
  make_file file 200000
  export ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0
  gives 3 env LD_PRELOAD="$bent" BENT_OFFSET=150000 "$fluvia" check file --seed 1
  says "differs from a plain read at byte 150000 (seed 1)"
}

refusals_have_codes_and_reasons() {
  gives 1 "$fluvia" cat missing
  says "fluvia: cannot read missing: No such file or directory"
  gives 1 "$fluvia" info /tmp
  says "it is a directory"
  mkfifo pipe
  gives 1 "$fluvia" check pipe
  says "only regular files and block devices"
  : >file
  gives 4 "$fluvia" cat file -o /nowhere/file
  says "cannot write /nowhere/file"
  gives 4 "$fluvia" cat file --log /nowhere/log
  says "cannot write the log file /nowhere/log"
  gives 4 "$fluvia" cat file -o /dev/null --report /nowhere/report
}

wrong_usage_is_2() {
  gives 2 "$fluvia"
  gives 2 "$fluvia" cat
  gives 2 "$fluvia" nonsense
  gives 2 "$fluvia" cat file --offset -1
  gives 2 "$fluvia" cat file --read-size 0
  gives 2 "$fluvia" cat file -v
  says "--log"
  gives 0 "$fluvia" --help
  gives 0 "$fluvia" cat --help
  gives 0 "$fluvia" --version
}

full_output_is_told() {
  make_file file 100000
  gives 4 "$fluvia" cat file -o /dev/full
  says "No space left on device"
}

log_goes_to_the_file() {
  make_file file 1000
  gives 0 "$fluvia" cat file --log log
  silent
  cmp file out
  grep -q 'cancelRead, reqID:0' log || fail "the log lacks the close: $(cat log)"
  ! grep -q 'x_fluvia_file_open_x' log || fail "the log tells of calls without -v"
  gives 0 "$fluvia" --log log -v cat file
  grep -q 'End x_fluvia_file_open_x(handle: 1)' log || fail "the log lacks the open: $(cat log)"
  gives 0 "$fluvia" info file --log log -vvv
  grep -q 'BufferQueue read ok' log || fail "the log lacks the tracing: $(cat log)"
}

bar_on_a_terminal_only() {
  make_file file 3000000
  gives 0 script -qec "'$fluvia' cat file -o copy" typescript
  grep -qF '100% 2.9 MiB' typescript || fail "no bar: $(cat -v typescript)"
  cmp file copy
}

tree_shows_xml() {
  printf '<a x="1">\n <b>v</b>\n</a>\n' >body
  gives 0 "$fluvia" tree body
  silent
  printf 'a @x="1"\n  b = v\n' | cmp - out
}

tree_shows_json() {
  printf ' data = {"a":"x", "l":[{"n":1 },{}]}\n' >body
  gives 0 "$fluvia" tree body
  silent
  printf 'data\n  "a" = "x"\n  "l"\n    [\n      "n" = 1\n    [\n' | cmp - out
}

tree_writes_back_only_what_it_read() {
  printf '<a><b></b></a>' >xml
  printf '{ "a" : "x" }' >json
  gives 0 "$fluvia" tree xml --xml
  printf '<?xml version="1.0" encoding="UTF-8"?><a><b/></a>\n' | cmp - out
  gives 0 "$fluvia" tree json --json
  printf '{"a":"x"}\n' | cmp - out
  gives 2 "$fluvia" tree xml --json
  says "xml is XML, and --json writes back only JSON"
  gives 2 "$fluvia" tree json --xml
  says "json is not XML, and --xml writes back only XML"
  gives 2 "$fluvia" tree json --xml --json
}

tree_tells_what_is_wrong_with_a_body() {
  printf '<a><b>1</b></c>' >broken
  gives 1 "$fluvia" tree broken
  says "broken as XML: mismatched tag at line 1, column 14"
  printf 'a\n  b = 1\n' | cmp - out
  printf '<?xml version="1.0" encoding="none"?><a/>' >broken
  gives 1 "$fluvia" tree broken
  says 'unknown encoding "none"'
  printf '{"a":1}' >broken
  gives 1 "$fluvia" tree broken
  says "no ',' or '}' follows a value"
  says "at byte 7, the end"
  : >broken
  gives 1 "$fluvia" tree broken
  says "it is empty"
  gives 1 "$fluvia" tree missing
  says "missing"
}

tree_reads_utf16() {
  printf '<a x="1">v</a>' | iconv -t UTF-16 >body
  gives 0 "$fluvia" tree body
  printf 'a @x="1" = v\n' | cmp - out
  gives 0 "$fluvia" tree body --xml
  printf '<?xml version="1.0" encoding="UTF-8"?><a x="1">v</a>\n' | cmp - out
}

tree_has_a_limit() {
  { printf '<a>'; seq 20000 | sed 's,.*,<i/>,'; printf '</a>'; } >body
  gives 0 "$fluvia" tree body
  gives 1 "$fluvia" tree body --limit 1M
  says "the tree exceeds its limit"
  says "--limit sets another"
  [ "$(wc -l <out)" -gt 1000 ] || fail "the tree so far is not shown"
  gives 0 "$fluvia" tree body --limit 0
  gives 2 "$fluvia" tree body --limit=-1
  { printf '<a>'; seq 1500000 | sed 's,.*,<i/>,'; printf '</a>'; } >body
  gives 1 "$fluvia" tree body
  says "the tree exceeds its limit"
}

# serve: an HTTP server for the test's directory; sets $served to its address.
serve() {
  : >server.log  # the first check may come before the server's shell
  python3 -u -m http.server 0 --bind 127.0.0.1 >server.log 2>&1 &
  trap "kill $!; rm -rf '$dir'" EXIT
  for _ in $(seq 200); do
    served=$(sed -n 's|.*(\(http://[0-9.:]*\)/).*|\1|p' server.log)
    [ -z "$served" ] || return 0
    sleep 0.05
  done
  fail "the server does not start: $(cat server.log)"
}

# serve_faulty: faulty.py with the file "film"; sets $served to its address.
serve_faulty() {
  make_file film 8000000
  mkfifo address
  python3 -u "$here/faulty.py" film >address 2>server.log &
  trap "kill $!; rm -rf '$dir'" EXIT
  read -r -t 60 served <address || fail "the server does not start: $(cat server.log)"
}

options_become_headers_of_requests() {
  serve_faulty
  gives 0 "$fluvia" cat "$served/headers" --user-agent "player/1 (tv)" --cookie "a=b; c=d"
  grep -qx 'User-Agent: player/1 (tv)' out || fail "sent: $(cat out)"
  grep -qx 'Cookie: a=b; c=d' out || fail "sent: $(cat out)"
}

cat_goes_on_after_an_outage() {
  serve_faulty
  gives 0 "$fluvia" cat "$served/away"
  cmp film out
  says "fluvia: the server answered 503; trying again in 0.0 s"
  says "fluvia: the server answered 429; trying again in "
  says "fluvia: the server answered 408; trying again in "
  # A reader that is slow meets the first 503 before it has read all of what has come.
  local at
  at=$(sed -n 's/^fluvia: going on at byte \([0-9]*\)$/\1/p' err)
  [ "${at:-0}" -gt 0 ] && [ "$at" -le 2500000 ] || fail "$(cat err)"
}

cat_async_goes_on_after_an_outage() {
  serve_faulty
  gives 0 "$fluvia" cat "$served/away" --async --offset 1000 --length 7000000
  cmp <(tail -c +1001 film | head -c 7000000) out
  says "fluvia: going on at byte "
}

cat_shows_an_outage_in_its_bar() {
  serve_faulty
  gives 0 script -qec "'$fluvia' cat $served/away -o copy" typescript
  cmp film copy
  grep -qF '  waiting for the server' typescript || fail "the bar shows nothing: $(cat -v typescript)"
  grep -qF 'fluvia: the server answered 503; trying again in ' typescript || fail "$(cat -v typescript)"
  grep -qF '100% 7.6 MiB' typescript || fail "the bar does not go on: $(cat -v typescript)"
}

cat_gives_up_as_it_is_told() {
  serve_faulty
  gives 1 "$fluvia" cat "$served/away" --reopen 0
  says "the server answered 503"
  ! grep -q "trying again" err || fail "it tries again: $(cat err)"
  gives 2 "$fluvia" cat "$served/away" --reopen -1
  for status in 503 404; do
    gives 1 "$fluvia" cat "$served/$status"
    says "the server answered $status"
    ! grep -q "trying again" err || fail "a name without a byte is tried again: $(cat err)"
  done
}

cat_tells_that_the_resource_has_changed() {
  serve_faulty
  gives 1 "$fluvia" cat "$served/replaced"
  says "the resource has changed while the server was away"
  cmp <(head -c "$(stat -c %s out)" film) out || fail "other bytes"
}

cat_writes_what_a_failing_read_gave() {
  serve_faulty
  for options in "" "--async"; do
    # shellcheck disable=SC2086  # the words are meant to be split
    gives 1 "$fluvia" cat "$served/gone$options" --read-size 4M $options
    says "the server answered 404"
    [ "$(stat -c %s out)" -gt 2000000 ] || fail "only $(stat -c %s out) bytes of 2500000 ($options)"
    cmp <(head -c "$(stat -c %s out)" film) out || fail "other bytes ($options)"
  done
}

other_schemes_are_told() {
  for scheme in ftp file rtsp fluvia+http; do
    gives 1 "$fluvia" cat "$scheme://server/film"
    says "fluvia: cannot read $scheme://server/film: $scheme:// is not among what can be read"
    says "a source is a path or an http:// or https:// URL"
  done
  mkdir ftp:
  echo text >ftp:/film
  gives 0 "$fluvia" cat ftp://film
  grep -q text out || fail "a path that looks like an address is not read"
}

passwords_are_not_told() {
  for command in cat info check tree; do
    gives 1 "$fluvia" "$command" "http://joe:se:cr@et@127.0.0.1:1/film"
    says "http://joe:***@127.0.0.1:1/film"
    ! grep -q "cr@et" err || fail "$command: $(cat err)"
    gives 1 "$fluvia" "$command" "ftp://joe:secret@server/film"
    gives 2 "$fluvia" "$command" film "http://joe:secret@server/film"
    ! grep -q "secret" err out || fail "$command: $(cat err)"
    # A blank in it: the name is not a word of the message.
    gives 1 "$fluvia" "$command" "http://joe:se cret@127.0.0.1:1/film"
    says "http://joe:***@127.0.0.1:1/film"
    ! grep -q "cret@" err || fail "$command: $(cat err)"
    gives 1 "$fluvia" "$command" "ftp://joe:se cret@server/film"
    gives 2 "$fluvia" "$command" film "http://joe:se cret@server/film"
    gives 2 "$fluvia" "$command" film "--ca=http://joe:se cret@server/film"
    says "http://joe:***@server/film"
    ! grep -q "cret@" err out || fail "$command: $(cat err)"
  done
  mkdir -p "http:/joe:se cret@server"
  echo '<a></b>' >"http:/joe:se cret@server/xml"
  echo '{"a":' >"http:/joe:se cret@server/json"
  gives 2 "$fluvia" tree --json "http:/joe:se cret@server/xml"
  says "http:/joe:***@server/xml is XML"
  gives 2 "$fluvia" tree --xml "http:/joe:se cret@server/json"
  says "http:/joe:***@server/json is not XML"
  gives 1 "$fluvia" tree "http:/joe:se cret@server/xml"
  says "http:/joe:***@server/xml as XML"
  ! grep -q "cret@" err || fail "$(cat err)"
  gives 4 "$fluvia" cat film --log "http://joe:secret@server/log"
  says "cannot write the log file http://joe:***@server/log"
  ! grep -q "secret" err || fail "$(cat err)"
  gives 1 "$fluvia" cat "http://127.0.0.1:1/a@b:c@d"
  says "http://127.0.0.1:1/a@b:c@d"
}

info_tells_why_there_is_nothing() {
  serve_faulty
  for status in 401 403 407 503; do
    gives 1 "$fluvia" info "$served/$status"
    says " answered $status: "
  done
  # Longer than a part of a name may be: no name server is queried.
  gives 1 "$fluvia" info "http://$(printf 'a%.0s' {1..70}).test/"
  says "nobody knows the name of that server"
  says "--ipv any"
  gives 1 "$fluvia" info "http://[::1]:1/"
  says "an address of IP version 6 needs --ipv 6 or --ipv any"
  gives 1 "$fluvia" info "http://[::1]:1/" --ipv 6
  ! grep -q "needs --ipv" err || fail "$(cat err)"
}

check_tells_that_a_stream_cannot_seek() {
  serve_faulty
  gives 1 "$fluvia" check "$served/chunked" --count 20
  says "a stream without a length cannot seek"
  gives 0 "$fluvia" check "$served/film" --count 20
}

tree_reads_urls() {
  printf '{"a":"x","n":1 }' >body
  serve
  gives 0 "$fluvia" tree "$served/body"
  silent
  printf 'req\n  "a" = "x"\n  "n" = 1\n' | cmp - out
  gives 1 "$fluvia" tree "$served/missing"
  says "the server answered 404"
}

trace_draws_a_log() {
  make_file file 300000
  gives 0 "$fluvia" cat file --log log -vvv
  gives 0 "$fluvia" trace log
  silent
  grep -qF "<title>Buffer trace: log</title>" out || fail "no title"
  grep -qF "$PWD/file" out || fail "the file is not named"
  grep -qF '<b>1 connection</b>, 0 failed' out || fail "$(grep 'id="summary"' out)"
  cp out first
  gives 0 "$fluvia" trace - -o page <log
  sed 's/standard input/log/g' page | cmp - first
  : >empty
  gives 0 "$fluvia" trace empty
  grep -qF 'has no line of the library' out || fail "an empty log is not told of"
  gives 1 "$fluvia" trace missing
  says "fluvia: cannot read missing: No such file or directory"
  gives 1 "$fluvia" trace .
  says "Is a directory"
  gives 4 "$fluvia" trace log -o /nowhere/page
  gives 4 "$fluvia" trace log -o /dev/full
  says "No space left on device"
  gives 2 "$fluvia" trace
}

cat_traces_its_own_run() {
  make_file file 3000000
  serve
  gives 0 "$fluvia" cat "$served/file" --trace page --log log
  cmp file out
  silent
  grep -qF "<title>Buffer trace: $served/file</title>" page || fail "no title"
  grep -qF '"size":3000000' page || fail "the size is not known"
  grep -qE '<td class="n">1</td><td class="n">1</td>.*<td class="n">200</td>.*<td class="n">3000000</td>' page ||
    fail "no connection with its bytes: $(grep -A3 'id="connections"' page)"
  grep -q 'end x_fluvia_file_read' log || fail "the log file has not got the lines"
  gives 1 "$fluvia" cat "$served/missing" --trace page
  says "the server answered 404"
  grep -qF '<td class="n">404</td>' page || fail "no page of a run that fails"
  gives 0 "$fluvia" cat file --trace page --async --read-size 10K
  cmp file out
  gives 4 "$fluvia" cat file --trace /nowhere/page
  says "cannot write /nowhere/page"
  gives 4 "$fluvia" cat file --trace /dev/full
  says "No space left on device"
}

tree_help_says_that_nothing_is_escaped() {
  gives 0 "$fluvia" tree --help
  grep -q 'escape nothing' out
}

"$name"
