#!/usr/bin/python3
"""A device server in RFC 2217 mode made of pyserial's port manager (an implementation
independent of ours), for orva-cli's tests: serves the serial device given as the argument on
127.0.0.1, one connection at a time, and prints "listening PORT" once it accepts connections.
"""
import select
import socket
import sys

try:
    import serial
    import serial.rfc2217
except ImportError:
    print("missing Python module serial: install the Debian package python3-serial",
          file=sys.stderr)
    sys.exit(3)


class PtySerial(serial.Serial):
    """The virtual drive's pty has no modem lines (the port manager reads them when a client
    takes up the COM-port option): report them as a cable with the lines up would."""

    @property
    def cts(self):
        return True

    @property
    def dsr(self):
        return True

    @property
    def ri(self):
        return False

    @property
    def cd(self):
        return True


class Connection:
    """What the port manager writes its Telnet answers to."""

    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(device):
    port = PtySerial(device, timeout=0)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(f"listening {server.getsockname()[1]}", flush=True)
    while True:
        conn, _ = server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        manager = serial.rfc2217.PortManager(port, Connection(conn))
        try:
            while True:
                ready, _, _ = select.select([conn, port.fileno()], [], [], 5)
                if conn in ready:
                    data = conn.recv(4096)
                    if not data:
                        break
                    port.write(b"".join(manager.filter(data)))
                if port.fileno() in ready:
                    data = port.read(port.in_waiting or 1)
                    if data:
                        conn.sendall(b"".join(manager.escape(data)))
        except (OSError, serial.SerialException) as e:
            print(f"connection ended: {e}", file=sys.stderr, flush=True)
        conn.close()


if __name__ == "__main__":
    serve(sys.argv[1])
