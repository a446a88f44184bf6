#!/usr/bin/python3
"""A Modbus ASCII slave built from pymodbus's own framer and datastore, on a pseudo-terminal.

Prints the slave device path, then answers requests for unit 1 arriving on the pty until
stdin closes. Requests that pymodbus cannot frame (bad LRC, wrong unit) get no answer.
Commands on stdin, one per line, answered on stdout:
    get ADDR        -> the holding register's value (decimal)
    set ADDR VALUE  -> "ok"
"""
import logging
import os
import select
import sys
import tty

try:
    from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
    from pymodbus.factory import ServerDecoder
    from pymodbus.framer.ascii_framer import ModbusAsciiFramer
except ImportError as e:
    # Debian's python3-pymodbus imports serial_asyncio, which it only recommends.
    packages = {"serial_asyncio": "python3-serial-asyncio", "serial": "python3-serial"}
    print(f"missing Python module {e.name}: install the Debian package "
          f"{packages.get(e.name or '', 'python3-pymodbus')}", file=sys.stderr)
    sys.exit(3)

UNIT = 1
REGISTERS = 0x0700  # addresses at or above answer "illegal data address" (exception 2)


def main():
    logging.disable(logging.CRITICAL)  # exception replies are expected, not errors
    master, slave = os.openpty()
    tty.setraw(slave)  # the link sets its own line settings; no echo before it does
    block = ModbusSequentialDataBlock(0, [0] * REGISTERS)
    context = ModbusSlaveContext(hr=block, zero_mode=True)
    framer = ModbusAsciiFramer(ServerDecoder())

    def answer(request):
        response = request.execute(context)
        response.unit_id = request.unit_id
        os.write(master, framer.buildPacket(response))

    print(os.ttyname(slave), flush=True)
    stdin = sys.stdin.fileno()
    pending = b""
    while True:
        ready, _, _ = select.select([master, stdin], [], [])
        if master in ready:
            try:
                data = os.read(master, 1024)
            except OSError:
                data = b""
            if data:
                framer.processIncomingPacket(data, answer, unit=[UNIT], single=False)
        if stdin in ready:
            chunk = os.read(stdin, 1024)
            if not chunk:
                return
            pending += chunk
            while b"\n" in pending:
                line, pending = pending.split(b"\n", 1)
                words = line.decode().split()
                if words[:1] == ["get"]:
                    print(context.getValues(3, int(words[1], 0), 1)[0], flush=True)
                elif words[:1] == ["set"]:
                    context.setValues(3, int(words[1], 0), [int(words[2], 0) & 0xFFFF])
                    print("ok", flush=True)


if __name__ == "__main__":
    main()
