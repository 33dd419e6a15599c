#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A loopback server whose connections never complete: it listens with a backlog of one and
never accepts, and fills that backlog itself, so that the kernel drops every later SYN and a
client's connect hangs as it does towards a host whose packets are dropped. Prints its port."""
import socket
import time

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(0)
port = server.getsockname()[1]
fillers = []
for _ in range(3):
    filler = socket.socket()
    filler.setblocking(False)
    filler.connect_ex(("127.0.0.1", port))
    fillers.append(filler)
print(port, flush=True)
while True:
    time.sleep(3600)
