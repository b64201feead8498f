#!/usr/bin/env bash
# Makes the throw-away certificates of the TLS tests (committed, so the tests
# need no openssl at run time). Valid ones last 100 years; one is expired.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ca() {  # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$1.pem" \
        -days 36500 -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

leaf() {  # name ca san startdate enddate
    openssl req -newkey rsa:2048 -nodes -keyout "$1-key.pem" -out "$work/$1.csr" -subj "/CN=$1" 2>/dev/null
    mkdir -p "$work/db" && : > "$work/db/index" && echo 01 > "$work/db/serial"
    cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $work/db/index
serial = $work/db/serial
new_certs_dir = $work
default_md = sha256
policy = any
copy_extensions = none
unique_subject = no
[any]
commonName = supplied
[ext]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $3
CNF
    openssl ca -batch -config "$work/ca.cnf" -cert "$2.pem" -keyfile "$2-key.pem" -in "$work/$1.csr" \
        -out "$1.pem" -extensions ext -startdate "$4" -enddate "$5" -notext 2>/dev/null
}

ca test-ca "Cirrolink Test CA"
ca other-ca "Untrusted Test CA"
leaf localhost test-ca "DNS:localhost,IP:127.0.0.1" 20260101000000Z 21251231000000Z
leaf wrong-host test-ca "DNS:other.example" 20260101000000Z 21251231000000Z
leaf expired test-ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20210101000000Z
leaf untrusted other-ca "DNS:localhost,IP:127.0.0.1" 20260101000000Z 21251231000000Z
rm -f other-ca-key.pem
