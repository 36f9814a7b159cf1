# Signing for tools/release/release, sourced by it: the checks of a certificate or token before
# anything is built, and the signing of one file. The secret (password or PIN) lives only
# in this shell's unexported variable `secret`; each program that needs it reads it from a
# pipe that a shell builtin fills, so it is on no command line, in no other program's
# environment and in no file.
# Expects: fail, stage, and the options: sign_mode (p12|token), cert, module, key,
# chain, timestamps (array), timestamp_wait, timestamp_ca, sign_time.

# openssl_p12 ARGS...: openssl pkcs12 on the certificate, the password through a pipe.
openssl_p12() {
  openssl pkcs12 -in "$cert" -passin fd:3 $p12_legacy "$@" 3< <(printf '%s' "$secret")
}

# The certificate the exes will carry, and what a publisher must be told about it.
check_p12() {
  [ -r "$cert" ] || fail "cannot read the certificate $cert"
  p12_legacy=
  local out
  if ! out=$(openssl_p12 -info -noout 2>&1); then
    # PKCS#12 files from OpenSSL 1.x and many Windows exports use RC2-40 or 3DES.
    if grep -q 'unsupported' <<<"$out"; then
      p12_legacy=-legacy
      out=$(openssl_p12 -info -noout 2>&1) || p12_legacy=failed
    fi
    if grep -qi 'mac verify\|invalid password' <<<"$out"; then
      fail "the password does not open the certificate $cert"
    fi
    [ "$p12_legacy" = -legacy ] || fail "cannot read $cert as a PKCS#12 certificate (damaged, truncated or not PKCS#12)"
  fi
  grep -qi 'keybag' <<<"$out" || fail "the certificate $cert holds no private key (export it with its key)"
  openssl_p12 -nokeys -clcerts 2>/dev/null | openssl x509 -out "$stage/signer.pem" 2>/dev/null ||
    fail "the certificate $cert holds no certificate of its own"
}

check_token() {
  [ -r "$module" ] || fail "cannot read the PKCS#11 module $module"
  # osslsigncode reaches the token through OpenSSL's PKCS#11 engine.
  local engine
  engine=$(openssl engine -t pkcs11 2>/dev/null) || true
  grep -q '\[ available \]' <<<"$engine" ||
    fail "OpenSSL's PKCS#11 engine is missing (Debian's libengine-pkcs11-openssl; tools/install-deps installs it)"
  # A token that is not plugged in looks to the signing like a key that is not there.
  local label slots object listed ids
  label=$(uri_part token)
  slots=$(pkcs11-tool --module "$module" --list-token-slots 2>&1) || grep -q '^No slots' <<<"$slots" ||
    fail "the PKCS#11 module $module cannot be loaded"
  grep -q '^ *token label *:' <<<"$slots" ||
    fail "no token at $module: is it plugged in? (a USB token also needs the PC/SC daemon, pcscd, running)"
  if [ -n "$label" ]; then
    sed -n 's/^ *token label *: //p' <<<"$slots" | grep -qxF -- "$label" ||
      fail "no token named \"$label\" at $module: is it plugged in? (pkcs11-tool --module $module --list-token-slots shows the tokens there)"
  fi
  # A label that two keys share picks one by the order they were stored in: the key is
  # named by its id too. The keys' public halves and certificates show without the PIN.
  object=$(uri_part object)
  if [ -n "$object" ] && [ -z "$(uri_part id)" ]; then
    listed=$(pkcs11-tool --module "$module" ${label:+--token-label "$label"} --list-objects 2>/dev/null) || true
    ids=$(awk -v want="$object" '/^[A-Za-z].*Object/ {name = ""; next}
                                 /^ *label:/ {sub(/^ *label: */, ""); name = $0}
                                 /^ *ID:/ && name == want {print $2}' <<<"$listed" | sort -u)
    [ "$(wc -w <<<"$ids")" -le 1 ] ||
      fail "the token holds $(wc -w <<<"$ids") keys labelled \"$object\" (ids $(tr '\n' ' ' <<<"$ids" | sed 's/ $//; s/ /, /g')): add the one to sign with to --key, as id=%$(head -1 <<<"$ids" | sed 's/../&%/g; s/%$//')"
  fi
  [ -r "$chain" ] || fail "cannot read the certificate chain $chain"
  openssl x509 -in "$chain" -out "$stage/signer.pem" 2>/dev/null ||
    fail "$chain does not start with a PEM certificate (the signing certificate, then its intermediates)"
  check_chain
}

# split_pem FILE DIR: each certificate of FILE as DIR/1.pem, DIR/2.pem...; what lies
# between them (openssl's subject= lines, a bag's attributes) is left out.
split_pem() {
  awk -v dir="$2" '/-----BEGIN CERTIFICATE-----/ {n++; inside = 1}
                   inside {print > (dir "/" n ".pem")}
                   /-----END CERTIFICATE-----/ {inside = 0; close(dir "/" n ".pem")}' "$1"
}

# uri_part NAME: a part of the key's pkcs11: URI, its %XX escapes undone.
uri_part() {
  local part
  part=$(sed -n "s/.*[:;]$1=\([^;?]*\).*/\1/p" <<<"$key")
  printf '%b' "${part//%/\\x}"
}

# The chain as Windows needs it: the signing certificate first, then the certificate that
# issued each one; only the root may be left out, as Windows has its own. (Its locals are
# named apart from clean_up's globals: a fail here runs clean_up in this scope.)
check_chain() {
  local pieces="$stage/chain" i=0 subject issuer ca previous_issuer=
  rm -rf "$pieces" && mkdir "$pieces"
  split_pem "$chain" "$pieces"
  while [ -f "$pieces/$((i + 1)).pem" ]; do
    i=$((i + 1))
    subject=$(openssl x509 -in "$pieces/$i.pem" -noout -subject -nameopt RFC2253 2>/dev/null | sed 's/^subject=//') ||
      fail "$chain: its certificate $i cannot be read"
    issuer=$(openssl x509 -in "$pieces/$i.pem" -noout -issuer -nameopt RFC2253 | sed 's/^issuer=//')
    ca=$(openssl x509 -in "$pieces/$i.pem" -noout -ext basicConstraints 2>/dev/null | grep -c 'CA:TRUE' || true)
    if [ $i -eq 1 ] && [ "$ca" -gt 0 ]; then
      fail "$chain starts with the authority $subject: put the signing certificate first, then its intermediates"
    fi
    if [ $i -gt 1 ] && [ "$subject" != "$previous_issuer" ]; then
      fail "$chain is out of order or incomplete: its certificate $((i - 1)) was issued by $previous_issuer, but $subject follows it"
    fi
    previous_issuer=$issuer
  done
  # A signing certificate alone must be its own issuer; an intermediate last is issued
  # by a root.
  if [ $i -eq 1 ] && [ "$issuer" != "$subject" ]; then
    fail "$chain lacks the intermediate that issued the signing certificate ($issuer): add it after the signing certificate"
  fi
}

# The signing certificate must be valid today and allow code signing.
check_signer() {
  local pem="$stage/signer.pem" dates now start end uses
  dates=$(openssl x509 -in "$pem" -noout -startdate -enddate) || fail "cannot read the signing certificate's dates"
  start=$(sed -n 's/^notBefore=//p' <<<"$dates")
  end=$(sed -n 's/^notAfter=//p' <<<"$dates")
  now=$(date +%s)
  [ "$(date -d "$start" +%s)" -le "$now" ] || fail "the signing certificate is not valid yet: valid from $start to $end"
  [ "$(date -d "$end" +%s)" -gt "$now" ] || fail "the signing certificate has expired: valid from $start to $end"
  uses=$(openssl x509 -in "$pem" -noout -ext extendedKeyUsage,keyUsage 2>/dev/null) || uses=
  # No extended key usage at all allows every use, as Windows reads it.
  if grep -q 'Extended Key Usage' <<<"$uses" && ! grep -q 'Code Signing\|Any Extended Key Usage' <<<"$uses"; then
    fail "the signing certificate does not allow code signing (its extended key usage lacks Code Signing)"
  fi
  if grep -q 'X509v3 Key Usage' <<<"$uses" && ! grep -q 'Digital Signature' <<<"$uses"; then
    fail "the signing certificate does not allow code signing (its key usage lacks Digital Signature)"
  fi
  signer_subject=$(openssl x509 -in "$pem" -noout -subject -nameopt oneline 2>/dev/null | sed 's/^subject= *//') || true
}

# osslsigncode_sign IN OUT [OPTIONS...]: one signature with the key, no timestamp yet.
osslsigncode_sign() {
  local in=$1 out=$2; shift 2
  local source=(-pkcs12 "$cert")
  [ "$sign_mode" = token ] && source=(-pkcs11module "$module" -certs "$chain" -key "$key")
  osslsigncode sign "${source[@]}" -readpass <(printf '%s' "$secret") -h sha256 -n Brantle "$@" \
    -in "$in" -out "$out"
}

# Why a signature could not be made, in words a publisher can act on.
signing_failure() { # LOG
  local log=$1
  if grep -qi 'Unable to load .*module' "$log"; then
    echo "the PKCS#11 module $module cannot be loaded"
  elif grep -qi 'PIN locked' "$log"; then
    echo "the token's PIN is locked after too many wrong tries; unlock it with the token's own tool (its SO PIN or PUK)"
  elif grep -qi 'PIN incorrect\|PIN_LEN_RANGE\|Login failed' "$log"; then
    echo "the token refused the PIN"
  elif grep -qi 'Wrong password\|mac verify' "$log"; then
    echo "the password does not open the certificate $cert"
  elif grep -qi 'consistency of a private key\|key values mismatch' "$log"; then
    echo "the private key does not match the signing certificate"
  elif grep -qi 'private key was not found\|Failed to load private key' "$log"; then
    echo "no private key at $key on the token"
  else
    echo "osslsigncode: $(last_said "$log")"
  fi
}

# The last line of an osslsigncode log that says something.
last_said() { # LOG
  grep -v '^[0-9A-F]\{8,\}:error:' "$1" | grep -v '^Engine\|^Failed$\|^$' | tail -1 || true
}

# sign_file IN OUT WHAT: one signature, at the fixed time sign_time, without a timestamp:
# the same file signed twice gives the same bytes.
sign_file() {
  local in=$1 out=$2 what=$3 log="$stage/signing.log"
  rm -f "$out"
  osslsigncode_sign "$in" "$out" -time "$sign_time" >"$log" 2>&1 || fail "$what: cannot sign: $(signing_failure "$log")"
}

# fresh TIME: TIME (as osslsigncode prints it) is within ten minutes of this machine's clock.
fresh() {
  local stamped_at now
  stamped_at=$(date -d "$1" +%s 2>/dev/null) || return 1
  now=$(date +%s)
  [ "$stamped_at" -gt $((now - 600)) ] && [ "$stamped_at" -lt $((now + 600)) ]
}

# Why a timestamp server gave no timestamp, from osslsigncode add's log.
timestamp_failure() { # LOG
  local log=$1 status
  status=$(sed -n 's/.*code=\([0-9]*\), reason=\(.*\)/HTTP \1 \2/p' "$log" | head -1)
  if [ -n "$status" ]; then echo "it answered $status"
  elif grep -q 'Failed to convert timestamp reply' "$log"; then echo "its reply is not an RFC 3161 timestamp"
  elif grep -q 'Connection refused' "$log"; then echo "connection refused"
  elif grep -q 'redirection not enabled' "$log"; then
    echo "it redirects the request elsewhere, which is not followed: give the address it redirects to"
  elif grep -q 'wrong version number' "$log"; then
    echo "it does not answer in TLS: an https address of a plain http server (give http://)"
  else last_said "$log"; fi
}

# stamp_file IN OUT WHAT: IN's signature timestamped by the first server whose timestamp
# holds: osslsigncode add takes any reply that parses, so each is verified against this
# signature and the authorities trusted in timestamp_ca (the reply's chain must reach
# one, with the timestamping usage), and its time must be now: the signature is made at
# the commit's time, so a reply kept from an earlier release would fit it too, and
# osslsigncode's nonce is not ours to compare. One that fails is refused and the next tried.
# A server that failed once is not asked again in the same release: a dead one would cost
# the whole wait for each of the five files.
declare -gA failed_servers=()
stamp_file() {
  local in=$1 out=$2 what=$3 log="$stage/signing.log" url status tried=() verified when
  # osslsigncode tells a script by its name's ending: the stamped copy keeps it.
  local stamped="$stage/stamped-${out##*/}"
  for url in "${timestamps[@]}"; do
    if [ -n "${failed_servers[$url]:-}" ]; then
      tried+=("$url (not asked again: ${failed_servers[$url]})")
      continue
    fi
    stamp_from "$url" && return 0
  done
  rm -f "$stamped"
  fail "$what: no timestamp server gave a valid timestamp: ${tried[*]}"
}
# stamp_from URL: stamp_file's attempt with one server; its failure noted in tried and in
# failed_servers.
stamp_from() {
  local url=$1 reason
  rm -f "$stamped"
  status=0
  timeout "$timestamp_wait" osslsigncode add -ts "$url" -h sha256 -in "$in" -out "$stamped" >"$log" 2>&1 ||
    status=$?
  if [ $status -eq 124 ]; then
    reason="no answer within $timestamp_wait s"
  elif [ $status -ne 0 ]; then
    reason=$(timestamp_failure "$log")
  else
    verified=$(osslsigncode verify -in "$stamped" -TSA-CAfile "$timestamp_ca" 2>&1 || true)
    when=$(sed -n 's/^[[:space:]]*Timestamp time: *//p' <<<"$verified" | head -1)
    if ! grep -q '^Timestamp Server Signature verification: ok' <<<"$verified"; then
      reason="its timestamp does not verify: not for this signature, or not from an authority in $timestamp_ca"
    elif ! fresh "$when"; then
      reason="its timestamp says ${when:-no time}, not now: a reply kept from another time"
    elif reason=$(timestamp_signer_refused "$stamped"); then
      : # refused for the reason printed
    else
      mv "$stamped" "$out"
      return 0
    fi
  fi
  tried+=("$url ($reason)")
  failed_servers[$url]=$reason
  return 1
}

# timestamp_signer_refused FILE: prints why the authority that timestamped FILE may not, and
# succeeds; fails, saying nothing, when it may. RFC 3161 wants timeStamping as the signer's one extended
# key usage, marked critical; a certificate with no such usage at all passes
# osslsigncode's verification.
timestamp_signer_refused() {
  local token="$stage/timestamp-token" pem one uses
  rm -rf "$token" && mkdir "$token"
  osslsigncode extract-signature -in "$1" -out "$token/signature.der" >/dev/null 2>&1 &&
    python3 "$root/tools/release/timestamp_token.py" "$token/signature.der" "$token/token.der" 2>/dev/null &&
    openssl pkcs7 -inform DER -in "$token/token.der" -print_certs -out "$token/certs.pem" 2>/dev/null || {
    echo "its timestamp's certificates cannot be read"
    return 0
  }
  split_pem "$token/certs.pem" "$token"
  [ -f "$token/1.pem" ] || { echo "its timestamp carries no certificate"; return 0; }
  for pem in "$token"/[0-9]*.pem; do
    ! openssl x509 -in "$pem" -noout -ext basicConstraints 2>/dev/null | grep -q 'CA:TRUE' || continue
    one=$(openssl x509 -in "$pem" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
    uses=$(openssl x509 -in "$pem" -noout -ext extendedKeyUsage 2>/dev/null) || uses=
    if ! grep -q 'Extended Key Usage: critical' <<<"$uses" ||
        [ "$(sed -n '2,$p' <<<"$uses" | tr -d ' ')" != "TimeStamping" ]; then
      echo "its timestamp is signed by $one, whose certificate does not have timeStamping as its one usage, marked critical"
      return 0
    fi
  done
  return 1
}

# Everything about the key is known before the long part starts: a small script signed
# and timestamped exactly as the exes will be.
check_signing() {
  if [ "$sign_mode" = p12 ]; then check_p12; else check_token; fi
  check_signer
  printf 'Write-Output "Brantle signing check"\r\n' >"$stage/check.ps1"
  sign_file "$stage/check.ps1" "$stage/check-signed.ps1" "signing check"
  [ ${#timestamps[@]} -eq 0 ] || stamp_file "$stage/check-signed.ps1" "$stage/check-stamped.ps1" "signing check"
}
