#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A CUPS scheduler that answers too slowly, on a local socket, for the hostile tests.

Usage: fake_cups.py MODE SOCKET

  trickle  answers every request one byte every half second: it never stops sending, so that no
           stall limit ever sees it stuck, and its answer never ends in any time a print may take
  header   answers Get-Printer-Attributes at once (a raw queue that is ready), and Print-Job with
           a 10 MB HTTP header of repeated fields, then one more header line every half second

Each connection is served in a thread of its own; the server runs until it is killed.
"""
import socket
import struct
import sys
import threading
import time

GET_PRINTER_ATTRIBUTES = 0x000B


def attribute(tag, name, value):
    return bytes([tag]) + struct.pack('>H', len(name)) + name.encode() + struct.pack('>H', len(value)) + value


def printer_attributes(request_id):
    """An IPP answer: a raw queue, idle and accepting jobs."""
    body = struct.pack('>BBHI', 2, 0, 0, request_id) + b'\x01'
    body += attribute(0x47, 'attributes-charset', b'utf-8')
    body += attribute(0x48, 'attributes-natural-language', b'en')
    body += b'\x04'
    body += attribute(0x23, 'printer-state', struct.pack('>i', 3))
    body += attribute(0x22, 'printer-is-accepting-jobs', b'\x01')
    body += attribute(0x41, 'printer-make-and-model', b'Local Raw Printer')
    body += attribute(0x49, 'document-format-supported', b'application/octet-stream')
    return body + b'\x03'


def http_answer(body):
    head = b'HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n' % len(body)
    return head + body


def receive(conn, buffered, count):
    while len(buffered) < count:
        got = conn.recv(65536)
        if not got:
            raise EOFError
        buffered += got
    return buffered


def read_request(conn, buffered):
    """One HTTP request: its body (the IPP request, and a document after it) and what follows."""
    while b'\r\n\r\n' not in buffered:
        buffered = receive(conn, buffered, len(buffered) + 1)
    head, rest = buffered.split(b'\r\n\r\n', 1)
    fields = {}
    for line in head.split(b'\r\n')[1:]:
        name, _, value = line.partition(b':')
        fields[name.strip().lower()] = value.strip().lower()
    if b'chunked' in fields.get(b'transfer-encoding', b''):
        body = b''
        while True:
            while b'\r\n' not in rest:
                rest = receive(conn, rest, len(rest) + 1)
            size_line, rest = rest.split(b'\r\n', 1)
            size = int(size_line.split(b';')[0], 16)
            rest = receive(conn, rest, size + 2)
            body, rest = body + rest[:size], rest[size + 2:]
            if size == 0:
                return body, rest
    length = int(fields.get(b'content-length', b'0'))
    rest = receive(conn, rest, length)
    return rest[:length], rest[length:]


def trickle(conn, data):
    for byte in data:
        conn.sendall(bytes([byte]))
        time.sleep(0.5)


def serve(conn, mode):
    buffered = b''
    try:
        while True:
            body, buffered = read_request(conn, buffered)
            operation, request_id = struct.unpack('>HI', body[2:8])
            answer = http_answer(printer_attributes(request_id))
            if mode == 'trickle':
                trickle(conn, answer * 1000)
            elif operation == GET_PRINTER_ATTRIBUTES:
                conn.sendall(answer)
            else:
                conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n')
                line = b'WWW-Authenticate: Basic realm="kvpriest test"\r\n'
                for _ in range(10 * 1024 * 1024 // (1000 * len(line))):
                    conn.sendall(line * 1000)
                trickle(conn, line * 100000)
    except (OSError, EOFError):
        pass
    finally:
        conn.close()


def main():
    mode, path = sys.argv[1], sys.argv[2]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == '__main__':
    main()
