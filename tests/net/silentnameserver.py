#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A name server on 127.0.0.1:53 that takes every query and never answers, as one behind a dead
link does. Prints "ready", then a line for each query. Run it in a network namespace of its own."""
import socket

udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 53))
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(("127.0.0.1", 53))
tcp.listen(5)
print("ready", flush=True)
while True:
    data, _ = udp.recvfrom(512)
    print("query", len(data), flush=True)
