#!/bin/bash
# Tests with players; players.sh BUILD TEST runs one. BUILD is the folder of the build.
#
# PLAYER_over_WAY     every frame of every medium, as the same player decodes it from the plain file
# PLAYER_seeks        the frames at 20 random times, likewise
# PLAYER_usage        what the player says of its options
# PLAYER_away_N       the film, while nginx is gone for N seconds in the middle of it
# PLAYER_busy_N       the same, while it answers 503
# PLAYER_silent_N     the same, while it says nothing
# PLAYER_nameless_N   the same, while it is gone for 2 seconds and its name for N; tests/ordeal/network/box.sh
#                     runs it, where the name FLUVIA_HOST is unknown while the file FLUVIA_GONE is there
# PLAYER_replaced     the same, and when it is back it has another film under the name
# PLAYER_hls_over_WAY every frame of every kind of HLS, as the same player decodes it from the files
# PLAYER_hls_FAULT    the same, with a server that does something wrong
# PLAYER_hls_live     HLS that is being made
#
# FLUVIA_MEDIA is the folder of the media, when it is not BUILD/media.
set -euo pipefail

build=$1
name=$2
here=$(dirname "$(realpath "$0")")
media=${FLUVIA_MEDIA:-$build/media}
reference=$build/media-reference
films="film.mkv film.mp4 fragmented.mp4 film.ts"
everything="$films sound.mp3 sound.flac"
adaptive="ts fmp4 bytes fmp4bytes aes rates"
agent=fluvia-players/1
seed=${FLUVIA_SEED:-$RANDOM}
# GStreamer keeps a list of its elements; the user's own list must not change.
export GST_REGISTRY=$build/gst-registry.bin
# The libraries of players keep memory until the process ends.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0

dir=$(mktemp -d)
mount_id=""
server_id=""
link_id=""
nginx_id=""
faulty_id=""
live_id=""
ca=""
cleanup() {
  if [ -n "$mount_id" ]; then
    exec 9<&-
    fusermount3 -u "$dir/mnt" || true
    wait "$mount_id" || true
  fi
  if [ -n "$nginx_id" ]; then
    kill -CONT "$(nginx_worker)" 2>/dev/null || true
    kill "$nginx_id" 2>/dev/null || true
    wait "$nginx_id" || true
  fi
  if [ -n "$faulty_id" ]; then kill "$faulty_id" 2>/dev/null || true; fi
  if [ -n "$live_id" ]; then kill "$live_id" 2>/dev/null || true; fi
  if [ -n "$link_id" ]; then
    exec 5>&-
    wait "$link_id" || true
  fi
  if [ -n "$server_id" ]; then
    exec 8>&-
    wait "$server_id" || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"

fail() {
  echo "$name: $*" >&2
  exit 1
}

# shellcheck source=/dev/null
. "$here/served.sh"

# serve [options of media-server]: serves the media; sets $served to its address.
serve() {
  mkfifo input address
  "$build/tests/products/players/media-server" "$@" "$media" <input >address 2>server.log &
  server_id=$!
  exec 8>input 7<address
  read -r -t 60 served <&7 || fail "the server does not start: $(cat server.log)"
  if [ "$1" = --tls ]; then read -r -t 60 ca <&7; fi
}

# lengthen MS [BYTES-PER-SECOND]: puts a round trip between the players and the server.
lengthen() {
  local port
  mkfifo link-input link-port
  "$build/tests/products/players/slow-link" "${served##*:}" "$@" <link-input >link-port &
  link_id=$!
  exec 5>link-input 4<link-port
  read -r -t 60 port <&4 || fail "the link does not start"
  served=http://127.0.0.1:$port
}

# reach WAY: makes the media available in that way. Their names then begin with $root.
reach() {
  case $1 in
    path) root=$media/ ;;
    http)
      serve --plain
      root=$served/
      ;;
    https)
      serve --tls
      root=$served/
      ;;
    drops)
      serve --drop 200000
      root=$served/
      ;;
    far)
      serve --plain
      lengthen 100
      root=$served/
      ;;
    *) fail "no such way: $1" ;;
  esac
}

uri() {
  case $1 in
    /*) echo "file://$1" ;;
    *) echo "$1" ;;
  esac
}

# mpv numbers the stream first that is ready first: prints them as "video" and "audio", pictures before sound.
mpv_frames() {
  awk -F', *' '
    /^#media_type/ { split($0, word, /[ :]+/); kind[word[2]] = word[3]; next }
    /^#/ { next }
    { print kind[$1], $2, $3, $4, $5, $6 }' "$1" | sort -s -r -k 1,1
}

# frames PLAYER NAME [options]: the frames that the player decodes from a name of the library.
frames() {
  local player=$1 source=$2
  shift 2
  case $player in
    ffmpeg) "$build/examples/ffmpeg/frames" ${ca:+--ca "$ca"} "$@" "$source" ;;
    gstreamer | pushed)
      if [ "$player" = pushed ]; then set -- "$@" --push; fi
      "$build/tests/products/players/gst-frames" --plugin "$build/plugins/gstreamer/libgstfluvia.so" \
        ${ca:+--ca "$ca"} "$@" "fluvia+$(uri "$source")"
      ;;
    mpv)
      "$build/examples/mpv/player" ${ca:+--ca "$ca"} --frames frames.mpv "fluvia+$(uri "$source")"
      mpv_frames frames.mpv
      ;;
    mount) "$build/examples/ffmpeg/frames" --plain "$@" "mnt/${source##*/}" ;;
  esac
}

# plain PLAYER FILE [options]: the frames that it decodes from the file itself.
plain() {
  local player=$1 file=$2
  shift 2
  case $player in
    ffmpeg | mount) "$build/examples/ffmpeg/frames" --plain "$@" "$file" ;;
    gstreamer) "$build/tests/products/players/gst-frames" "$@" "file://$file" ;;
    mpv)
      "$build/examples/mpv/player" --frames frames.plain "$file"
      mpv_frames frames.plain
      ;;
  esac
}

# The MD5 of every picture in a file of frames, in order.
pictures() {
  sed -n 's/^video .* //p' "$1"
}

# The playlist of a kind of HLS, below the folder of all of them.
playlist_of() {
  case $1 in
    rates) echo rates/master.m3u8 ;;
    *) echo "$1/film.m3u8" ;;
  esac
}

# mount_media [options]: mounts all media on mnt. Skips the test if /dev/fuse is not usable.
mount_media() {
  local file sources=()
  if [ ! -w /dev/fuse ]; then
    echo "$name is skipped: /dev/fuse is not there or not ours" >&2
    exit 77
  fi
  for file in $everything; do sources+=("$root$file"); done
  mkdir mnt
  mkfifo mounted
  "$build/tools/fluvia-mount" "$@" ${ca:+--ca "$ca"} "${sources[@]}" mnt 2>mounted &
  mount_id=$!
  exec 6<mounted
  local line=""
  read -r -t 60 line <&6 || true
  case $line in
    *"files in mnt"*) ;;
    *)
      wait "$mount_id" || true
      mount_id=""
      fail "fluvia-mount says: $line"
      ;;
  esac
}

# await_said PATTERN: reads what fluvia-mount says up to a line like that.
await_said() {
  local line=""
  # shellcheck disable=SC2053  # it is a pattern
  until [[ $line == $1 ]]; do
    read -r -t 60 line <&6 || fail "fluvia-mount does not say $1, but: $line"
  done
}

# is_said PLAYER TEXT: the player, or fluvia-mount below it, has said so.
is_said() {
  case $1 in
    mount) await_said "*$2*" ;;
    *) grep -q "$2" errors || fail "it does not say $2, but: $(tail -5 errors)" ;;
  esac
}

# The media, and what each player makes of them without us.
make_media() {
  "$here/fixtures.sh" "$media"
  "$here/hls_fixtures.sh" "$media/film.mkv" "$media/hls"
  rm -rf "$reference"
  mkdir -p "$reference"
  local player file
  for file in $everything; do
    for player in ffmpeg gstreamer mpv; do
      plain "$player" "$media/$file" >"$reference/$player.$file"
      [ -s "$reference/$player.$file" ] || fail "$player decodes nothing from $file"
    done
    ln "$reference/ffmpeg.$file" "$reference/mount.$file"
  done
  for file in $adaptive; do
    plain ffmpeg "$media/hls/$(playlist_of "$file")" >"$reference/ffmpeg.hls.$file"
  done
  for file in ts fmp4 bytes fmp4bytes aes; do
    pictures "$reference/ffmpeg.hls.$file" >expected
    pictures "$reference/ffmpeg.film.mp4" | cmp - expected || fail "$file has other pictures than the film"
  done
  [ "$(pictures "$reference/ffmpeg.hls.rates" | wc -l)" -eq 1500 ] || fail "not 500 pictures of each rate"
  for file in $films; do
    pictures "$reference/ffmpeg.$file" >expected
    [ "$(wc -l <expected)" -eq 500 ] || fail "$file has not 500 pictures but $(wc -l <expected)"
    for player in gstreamer mpv; do
      pictures "$reference/$player.$file" | cmp - expected ||
        fail "$player and ffmpeg decode other pictures from $file"
    done
  done
}

over() {
  local file
  reach "$2"
  if [ "$1" = mount ]; then mount_media; fi
  for file in $everything; do
    frames "$1" "$root$file" >got 2>errors || fail "$file: $(tail -5 errors)"
    # If pushed, GStreamer must decode the same frames.
    cmp got "$reference/${1/pushed/gstreamer}.$file" || fail "$file: other frames than from the plain file"
  done
}

seeks() {
  local file way
  echo "seed $seed; FLUVIA_SEED=$seed repeats it"
  for file in $everything; do
    plain "$1" "$media/$file" --seeks 20 --seed "$seed" >"expected.$file" 2>errors ||
      fail "$file plain: $(tail -5 errors)"
    [ "$(wc -l <"expected.$file")" -eq 20 ] || fail "$file: not 20 frames"
  done
  for way in path drops; do
    reach "$way"
    for file in $everything; do
      frames "$1" "$root$file" --seeks 20 --seed "$seed" >got 2>errors ||
        fail "$file over $way: $(tail -5 errors)"
      cmp got "expected.$file" || fail "$file over $way: other frames than from the plain file"
    done
  done
}

byte_seeks() {
  reach "$1"
  echo "seed $seed; FLUVIA_SEED=$seed repeats it"
  plain ffmpeg "$media/film.ts" --byte-seeks 20 --seed "$seed" >expected
  frames ffmpeg "${root}film.ts" --byte-seeks 20 --seed "$seed" >got 2>errors ||
    fail "$(tail -5 errors)"
  cmp got expected
  [ "$(wc -l <got)" -eq 20 ] || fail "not 20 packets"
}

# play_with_outage PLAYER: plays the film from nginx, which sends it slowly, into the file got. Returns when
# the player $player_id is in the middle of it.
play_with_outage() {
  mkdir nginx www
  cp "$media/film.mp4" www
  start_nginx "$dir/nginx" "$dir/www" "limit_rate 400k;" || fail "nginx does not start"
  nginx_id=$NGINX_PID
  root=http://${FLUVIA_HOST:-127.0.0.1}:$NGINX_PORT/
  if [ "$1" = mount ]; then everything=film.mp4 mount_media; fi
  case $1 in
    cat) "$build/tools/fluvia" cat "${root}film.mp4" >got 2>errors & ;;
    *) frames "$1" "${root}film.mp4" >got 2>errors & ;;
  esac
  player_id=$!
  # A connection has sent a third of the film.
  await 60 "it does not begin" has_sent 900000
}

# hls_frames KIND REFERENCE: the frames of the playlist in $root must equal those of that reference.
hls_frames() {
  frames ffmpeg "$root$1" --user-agent "$agent" >got 2>errors || fail "$1: $(tail -5 errors)"
  cmp got "$reference/ffmpeg.hls.$2" || fail "$1: other frames than from the files"
}

# hls_over WAY
hls_over() {
  local kind kinds=$adaptive
  case $1 in
    path) root=$media/hls/ ;;
    http) serve_folder "$media/hls" ;;
    https)
      make_certificate
      serve_folder "$media/hls"
      kinds="ts fmp4bytes aes"
      ;;
    drops)
      serve --drop 100000
      root=$served/hls/
      kinds="fmp4 bytes aes"
      ;;
  esac
  for kind in $kinds; do hls_frames "$(playlist_of "$kind")" "$kind"; done
  # Ten pieces of each kind, thirty of the rates, one or none of a file in ranges, playlists.
  case $1 in
    http) check_agents 60 ;;
    https) check_agents 20 ;;
  esac
}

# Names with a host, a playlist on another server than its pieces, and pieces that have moved.
ffmpeg_hls_addresses() {
  mkdir www
  cp -r "$media/hls/ts" "$media/hls/aes" www
  mkdir www/moved
  cp "$media/hls/ts/film.m3u8" www/moved
  serve_folder "$dir/www" "rewrite ^/moved/(piece.*)\$ /ts/\$1 redirect;"
  sed "s|@ROOT@|${root}ts|" www/ts/absolute.m3u8.in >www/absolute.m3u8
  hls_frames absolute.m3u8 ts
  hls_frames moved/film.m3u8 ts
  # The playlist is a local file; its pieces and their key are remote.
  sed "s|@ROOT@|${root}ts|" www/ts/absolute.m3u8.in >here.m3u8
  sed -e "s|key.ts|${root}aes/key.ts|" -e "s|^piece|${root}aes/piece|" www/aes/film.m3u8 >secret.m3u8
  root=$dir/ hls_frames here.m3u8 ts
  root=$dir/ hls_frames secret.m3u8 aes
  check_agents 40
}

# A playlist that is redirected, in every way, itself or by a playlist that names it: relative names are those
# beside the address that was asked for, since nobody reports where it was led.
ffmpeg_hls_redirects() {
  local code
  serve_redirected "$media/hls" 301 302 303 307 308 chain
  for code in 301 302 303 307 308 chain; do
    hls_frames "$code/ts/master.m3u8" ts
  done
  hls_frames 302/ts/film.m3u8 ts
  # Two playlists a time, each redirected.
  check_agents 98
  [ "$(count_answers 302)" -ge 3 ] || fail "only $(count_answers 302) requests were redirected with 302"
  [ "$(count_answers 307)" -ge 4 ] || fail "only $(count_answers 307) requests were redirected with 307"
}

# The frames at random times are those at the same times in the files.
ffmpeg_hls_seeks() {
  local kind
  echo "seed $seed; FLUVIA_SEED=$seed repeats it"
  serve_folder "$media/hls"
  for kind in ts fmp4 bytes aes; do
    plain ffmpeg "$media/hls/$(playlist_of "$kind")" --seeks 20 --seed "$seed" >expected
    frames ffmpeg "$root$(playlist_of "$kind")" --user-agent "$agent" --seeks 20 --seed "$seed" >got 2>errors ||
      fail "$kind: $(tail -5 errors)"
    cmp got expected || fail "$kind: other frames than from the files"
    [ "$(grep -c ^seek got)" -eq 20 ] || fail "$kind: not 20 seeks"
  done
  check_agents 40
}

# A piece and a key that are missing once, a playlist and a piece that are cut once.
ffmpeg_hls_faults() {
  serve --missing-once hls/ts/piece03.ts --cut-once hls/ts/piece07.ts --cut-once hls/ts/film.m3u8 \
    --missing-once hls/aes/key.ts --cut-once hls/fmp4/begin.mp4 --missing-once hls/fmp4/piece00.m4s \
    --cut-once hls/bytes/film.ts --missing-once hls/rates/rate1.m3u8
  root=$served/hls/
  local kind
  for kind in ts fmp4 bytes aes rates; do hls_frames "$(playlist_of "$kind")" "$kind"; done
}

# nginx is gone until the player has noticed it, in the middle of a piece.
ffmpeg_hls_restart() {
  local code=0
  serve_folder "$media/hls" "limit_rate 400k;"
  frames ffmpeg "${root}ts/film.m3u8" --user-agent "$agent" >got 2>errors &
  player_id=$!
  await 60 "it does not begin" has_sent 900000
  stop_nginx
  await 60 "it does not notice" grep -q "trying again" errors
  restart_nginx
  wait "$player_id" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $(tail -5 errors)"
  cmp got "$reference/ffmpeg.hls.ts" || fail "other frames than from the files"
  check_agents 11
}

# has_chosen N: true if the player takes that rate.
has_chosen() {
  [ "$(sed -n 's/^rate //p' errors | tail -1)" = "$1" ]
}

# A player picks the rate for its link, while the link becomes slow and fast again.
ffmpeg_hls_rates() {
  local code=0 changes
  serve_folder "$media/hls"
  served=${root%/}
  lengthen 20 1500000
  frames ffmpeg "$served/rates/master.m3u8" --user-agent "$agent" --adapt >got 2>errors &
  player_id=$!
  await 60 "it does not choose rate 2" has_chosen 2
  echo 100000 >&5
  await 60 "it does not choose rate 0" has_chosen 0
  echo 1500000 >&5
  wait "$player_id" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $(tail -5 errors)"
  await 60 "it does not choose rate 2" has_chosen 2
  # When FFmpeg's demuxer resumes a rate, it leaves out some bytes of that group of pictures, over its own
  # http too. The sound of a restarted decoder differs at first.
  grep ^video got >shown
  grep -vxF -f "$reference/ffmpeg.hls.rates" shown >others || true
  changes=$(grep -c "^rate" errors)
  [ "$(wc -l <others)" -le $((50 * (changes - 1))) ] || fail "other pictures: $(wc -l <others)"
  [ "$(grep -xF -f "$reference/ffmpeg.hls.rates" shown | awk '{ print $3 }' | sort -u | wc -l)" -ge 350 ] ||
    fail "only $(wc -l <shown) pictures"
  check_agents 12
}

# A piece that never exists: the demuxer continues without it, and the player is informed.
ffmpeg_hls_missing() {
  local code=0
  mkdir www
  cp -r "$media/hls/ts" www
  rm www/ts/piece04.ts
  serve_folder "$dir/www"
  frames ffmpeg "${root}ts/film.m3u8" --user-agent "$agent" >got 2>errors || code=$?
  [ "$code" -eq 1 ] || fail "exit code $code: $(tail -5 errors)"
  grep -q "1 of what the playlist names is missing; piece04.ts: the server answered 404" errors ||
    fail "it says: $(tail -5 errors)"
  [ "$(pictures got | wc -l)" -eq 450 ] || fail "not 450 pictures but $(pictures got | wc -l)"
}

# hls_live PIECES [options]: plays to the end. The pictures must be the last ones of the stream, of at least
# so many pieces. The sound must have no gap; its decoded bytes depend on where it began.
hls_live() {
  local pieces=$1 rounds=1 at
  shift
  begin_live "$media/hls/ts/film.m3u8" "$@"
  case "$*" in *--rounds*) rounds=${!#} ;; esac
  frames ffmpeg "$root${live_folder:-}live.m3u8" --user-agent "$agent" >got 2>errors || fail "$(tail -5 errors)"
  for ((at = 0; at < rounds; at++)); do cat "$reference/ffmpeg.hls.ts"; done >whole
  [ "$(pictures got | wc -l)" -ge $((50 * pieces)) ] || fail "only $(pictures got | wc -l) pictures"
  pictures got | cmp - <(pictures whole | tail -n "$(pictures got | wc -l)") || fail "other pictures"
  [ "$(grep -c ^audio got)" -gt $((80 * pieces)) ] || fail "only $(grep -c ^audio got) frames of sound"
  # A frame lasts 2090 ticks. A round restarts at the first time.
  awk '/^audio/ { if (last && $3 > last && $3 - last > 2095) exit 1; last = $3 }' got || fail "a gap in the sound"
  check_agents $((pieces + 2))
}

# Every request for the playlist goes to the address that was asked for, and is redirected from there.
ffmpeg_hls_live_redirected() {
  lead_live_away
  hls_live 3 --first 4
  [ "$(count_answers 302)" -ge 3 ] || fail "only $(count_answers 302) requests were redirected"
}

# A line too slow for the stream: pieces have gone before they are asked for. Whatever is played is
# of the stream, and in its order.
ffmpeg_hls_live_late() {
  local code=0
  live_rate=60k begin_live "$media/hls/ts/film.m3u8"
  frames ffmpeg "${root}live.m3u8" --user-agent "$agent" >got 2>errors || code=$?
  [ "$code" -eq 0 ] || grep -q "is missing" errors || fail "exit code $code: $(tail -5 errors)"
  pictures got >played
  pictures "$reference/ffmpeg.hls.ts" >whole
  [ "$(wc -l <played)" -ge 50 ] || fail "only $(wc -l <played) pictures"
  [ "$(wc -l <played)" -lt 500 ] || fail "nothing was left out"
  awk 'NR == FNR { want[NR] = $0; last = NR; next }
    { if (next_at < last && want[next_at + 1] == $0) next_at++ }
    END { exit next_at != last }' played whole || fail "other pictures, or in another order"
  check_agents 4
}

# outage PLAYER away|busy|silent|nameless SECONDS
outage() {
  local code=0 silenced
  play_with_outage "$1"
  case $2 in
    away)
      stop_nginx
      sleep "$3"
      restart_nginx
      ;;
    busy)
      cp nginx/nginx.conf good.conf
      stop_nginx
      sed -i 's/limit_rate 400k;/return 503;/' nginx/nginx.conf
      restart_nginx
      sleep "$3"
      stop_nginx
      cp good.conf nginx/nginx.conf
      restart_nginx
      ;;
    nameless)
      : >"$FLUVIA_GONE"
      stop_nginx
      sleep 2
      restart_nginx
      sleep $(($3 - 2))
      rm "$FLUVIA_GONE"
      ;;
    silent)
      silenced=$(nginx_worker)
      kill -STOP "$silenced"
      sleep "$3"
      kill -CONT "$silenced"
      ;;
  esac
  wait "$player_id" || code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $(tail -5 errors)"
  [ "$2" != nameless ] || is_said "$1" "nobody knows the name of that server"
  is_said "$1" "going on at byte"
  case $1 in
    cat) cmp got "$media/film.mp4" || fail "other bytes" ;;
    *) cmp got "$reference/$1.film.mp4" || fail "other frames than from the plain file" ;;
  esac
}

replaced() {
  local code=0
  play_with_outage "$1"
  stop_nginx
  cp "$media/film.mkv" www/film.mp4
  restart_nginx
  wait "$player_id" || code=$?
  is_said "$1" "the resource has changed"
  [ "$1" = mount ] || [ "$code" -ne 0 ] || fail "exit code 0"
  case $1 in
    cat) cmp got <(head -c "$(stat -c %s got)" "$media/film.mp4") || fail "other bytes" ;;
    mpv) ;;
    *) cmp got <(head -n "$(wc -l <got)" "$reference/$1.film.mp4") || fail "other frames" ;;
  esac
}

# serve_faulty: serves the file film with the faulty server of the command line's tests.
serve_faulty() {
  cp "$media/film.ts" film
  cat film film film >longer && mv longer film
  mkfifo address
  python3 -u "$here/../tools/faulty.py" film >address 2>server.log &
  faulty_id=$!
  read -r -t 60 served <address || fail "the server does not start: $(cat server.log)"
  root=$served/
}

# await_reading: the process $reader is in its read (0) of the file that it has as 0.
await_reading() {
  await 60 "no read begins" grep -q '^0 0x0 ' "/proc/$reader/syscall"
}

# Ctrl-C while a read waits for a silent server: the library would wait ten seconds, the source a minute.
mount_ends_at_once() {
  local reader code=0 began
  serve_faulty
  everything=stalls mount_media
  dd if=mnt/stalls of=/dev/null bs=300000 count=1 2>reader.err &
  reader=$!
  await_reading
  began=$(date +%s%N)
  kill -INT "$mount_id"
  wait "$mount_id" || code=$?
  mount_id=""
  [ "$code" -eq 0 ] || fail "exit code $code"
  [ $(($(date +%s%N) - began)) -lt 5000000000 ] || fail "it took $((($(date +%s%N) - began) / 1000000)) ms"
  ! wait "$reader" || fail "the read succeeds"
}

# ends_killed MS: it takes no longer than that until the process $reader has ended.
ends_killed() {
  local began took
  began=$(date +%s%N)
  kill -KILL "$reader"
  wait "$reader" || true
  took=$((($(date +%s%N) - began) / 1000000))
  [ "$took" -lt "$1" ] || fail "it took $took ms"
}

# A program that is killed while its source is away: the source would be waited for a minute.
mount_reader_can_be_killed() {
  local reader began
  serve_faulty
  everything="film endless" mount_media
  exec 9<mnt/endless
  head -c 100000 <&9 >begin
  kill "$faulty_id"
  wait "$faulty_id" || true
  dd if=mnt/film of=/dev/null bs=100000 count=1 skip=70 2>reader.err &
  reader=$!
  await_said "*film: *in 2.0 s"
  ends_killed 2000
  # The kernel goes on with what it has asked for in advance: others wait for their turn behind it.
  dd if=mnt/film of=/dev/null bs=100000 count=1 skip=80 iflag=direct 2>reader.err &
  reader=$!
  await_reading
  ends_killed 2000
  # What cannot seek is asked for without the kernel's cache: the reader waits for the answer itself.
  cat <&9 >/dev/null &
  reader=$!
  await_said "*endless: *in 4.0 s"
  ends_killed 2000
  exec 9<&-
  began=$SECONDS
  # What the kernel has asked for in advance nobody waits for.
  fusermount3 -u mnt
  wait "$mount_id" || true
  mount_id=""
  [ $((SECONDS - began)) -lt 40 ] || fail "the end took $((SECONDS - began)) s"
}

# Two programs read a stream without a length, one after the other and at the same time.
mount_of_a_stream() {
  serve_faulty
  everything=chunked mount_media
  cmp mnt/chunked film || fail "the first reading gives other bytes"
  cmp mnt/chunked film || fail "the second reading gives other bytes"
  cat mnt/chunked >one &
  cmp mnt/chunked film || fail "a reading beside another gives other bytes"
  wait "$!"
  cmp one film || fail "the other reading gives other bytes"
  ! dd if=mnt/chunked of=/dev/null bs=1 skip=1000 count=1 iflag=skip_bytes 2>reader.err ||
    [ "$(dd if=mnt/chunked bs=1 skip=1000 count=1 iflag=skip_bytes 2>/dev/null)" = "$(tail -c +1001 film | head -c 1)" ] ||
    fail "a seek gives other bytes"
}

mount_hides_passwords() {
  local code=0
  "$build/tools/fluvia-mount" "http://joe:secret@127.0.0.1:1/film" "$dir" 2>errors || code=$?
  [ "$code" -eq 1 ] || fail "exit code $code: $(cat errors)"
  grep -qF "fluvia-mount: cannot read http://joe:***@127.0.0.1:1/film: the server refuses" errors || fail "$(cat errors)"
  ! grep -q secret errors || fail "$(cat errors)"
  code=0
  "$build/tools/fluvia-mount" "http://joe:se cret@127.0.0.1:1/film" "$dir" 2>errors || code=$?
  [ "$code" -eq 1 ] || fail "exit code $code: $(cat errors)"
  grep -qF "fluvia-mount: cannot read http://joe:***@127.0.0.1:1/film: " errors || fail "$(cat errors)"
  # Without a path: neither the file's name nor what is said of it has the password.
  serve_faulty
  root="http://joe:secret@${served#http://}" everything=/ mount_media
  [ "$(ls mnt)" = source ] || fail "the file is $(ls mnt)"
  cmp mnt/source film || fail "other bytes"
}

# A read returns the right error: a silent server used to be a missing file.
mount_tells_what_the_server_did() {
  serve_faulty
  everything="gone stalls" mount_media --reopen 0
  ! cat mnt/gone >got 2>errors || fail "a read succeeds"
  grep -q "No such file" errors || fail "404: $(cat errors)"
  ! cat mnt/stalls >got 2>errors || fail "a read succeeds"
  grep -q "timed out" errors || fail "silence: $(cat errors)"
}

# The player prints its usage: on request, and after a wrong command line.
mpv_usage() {
  local code wrong
  local player=$build/examples/mpv/player
  "$player" --help >out 2>errors || fail "--help gives $?: $(cat errors)"
  grep -q '^usage: player .* SOURCE$' out || fail "--help says: $(cat out)"
  [ ! -s errors ] || fail "--help writes to standard error: $(cat errors)"
  for wrong in "" "--nonsense file" "one two" "--frames"; do
    code=0
    # shellcheck disable=SC2086  # the words are meant to be split
    "$player" $wrong >out 2>errors || code=$?
    [ "$code" -eq 2 ] || fail "'$wrong' gives $code, not 2: $(cat errors)"
    grep -q '^usage: player ' errors || fail "'$wrong' says: $(cat errors)"
  done
}

# The commands of the README, unchanged except for the address and the folder of the build.
readme_recipes() {
  local line count=0
  reach http
  while read -r line; do
    line=${line//build\/release/$build}
    line=${line//http:\/\/media.example\//$root}
    case $line in
      # One of the sinks that GStreamer tries without a display crashes.
      *gst-launch*) line="$line video-sink=fakesink audio-sink=fakesink" ;;
    esac
    timeout 90 sh -c "$line" >out 2>errors || fail "$line: $(tail -5 errors)"
    count=$((count + 1))
  done < <(sed -n '/^## Use it in your player/,/^## More/s/^    //p' "$here/../../../README.md")
  [ "$count" -eq 5 ] || fail "the README has not 5 recipes but $count"
}

case $name in
  ffmpeg_hls_seeks) ffmpeg_hls_seeks ;;
  ffmpeg_hls_over_*) hls_over "${name##*_}" ;;
  ffmpeg_hls_live) hls_live 3 --first 4 ;;
  # 40 seconds, with a window of 6.
  ffmpeg_hls_live_long) hls_live 18 --rounds 2 ;;
  *_over_*) over "${name%%_*}" "${name##*_}" ;;
  *_away_* | *_busy_* | *_silent_* | *_nameless_*)
    way=${name#*_}
    outage "${name%%_*}" "${way%%_*}" "${name##*_}"
    ;;
  *_replaced) replaced "${name%%_*}" ;;
  byte_seeks_*) byte_seeks "${name##*_}" ;;
  *_seeks) seeks "${name%%_*}" ;;
  *) "$name" ;;
esac
