#!/usr/bin/python3
"""The RFC 3161 timestamp token inside an Authenticode signature, for the release's check
of the authority that signed it: the token is the value of the signer's unsigned
attribute 1.3.6.1.4.1.311.3.3.1, a CMS SignedData carrying the authority's certificates.

  timestamp_token.py SIGNATURE.der TOKEN.der     exit 1 when the signature holds none
"""
import sys

# The attribute's OID, as DER: tag, length, value.
RFC3161_ATTRIBUTE = bytes.fromhex("060a2b060104018237030301")


def element(data, at):
    """The (start of the value, end) of the DER element whose tag is at `at`."""
    length = data[at + 1]
    start = at + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    if start + length > len(data):
        raise ValueError("a DER element runs past the end")
    return start, start + length


def main(args):
    if len(args) != 2:
        print("usage: timestamp_token.py SIGNATURE.der TOKEN.der", file=sys.stderr)
        return 2
    with open(args[0], "rb") as f:
        data = f.read()
    at = data.find(RFC3161_ATTRIBUTE)
    if at < 0:
        print("timestamp_token: the signature holds no RFC 3161 timestamp", file=sys.stderr)
        return 1
    try:
        values = at + len(RFC3161_ATTRIBUTE)
        if data[values] != 0x31:
            raise ValueError("the attribute's values are not a SET")
        first, _ = element(data, values)
        if data[first] != 0x30:
            raise ValueError("the timestamp is not a SEQUENCE")
        _, end = element(data, first)
    except (IndexError, ValueError) as e:
        print("timestamp_token: %s" % e, file=sys.stderr)
        return 1
    with open(args[1], "wb") as f:
        f.write(data[first:end])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
