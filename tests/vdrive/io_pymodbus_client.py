#!/usr/bin/python3
"""Talks to a Modbus slave on a serial device with pymodbus (an implementation independent
of ours) and prints one line per operation, for the virtual drive's tests.

Operations, one per argument:
  open DEVICE ascii|rtu BAUD PARITY(N/E/O) DATABITS STOPBITS   (re)connect
  tcp HOST PORT                  (re)connect to a Modbus TCP server
  read STATION ADDR COUNT        -> "ok V1 V2 ..." (unsigned)
  write STATION ADDR VALUE       -> "ok"
  writes STATION ADDR V1,V2,...  -> "ok"
Failures print "exc CODE" (the slave's exception reply) or "none" (no valid reply).
"""
import logging
import sys

try:
    from pymodbus.client import ModbusSerialClient, ModbusTcpClient
    from pymodbus.exceptions import ModbusException
    from pymodbus.pdu import ExceptionResponse
    from pymodbus.transaction import ModbusAsciiFramer, ModbusRtuFramer
except ImportError as e:
    # Debian's python3-pymodbus imports serial_asyncio, which it only recommends.
    packages = {"serial_asyncio": "python3-serial-asyncio", "serial": "python3-serial"}
    print(f"missing Python module {e.name}: install the Debian package "
          f"{packages.get(e.name or '', 'python3-pymodbus')}", file=sys.stderr)
    sys.exit(3)

logging.basicConfig(level=logging.CRITICAL)
# This pymodbus takes the timeout as a whole number of seconds (int()), so 1 s it is.


def report(result, values=False):
    if isinstance(result, ExceptionResponse):
        return f"exc {result.exception_code}"
    if result is None or isinstance(result, ModbusException) or result.isError():
        return "none"
    if values:
        return "ok " + " ".join(str(v & 0xFFFF) for v in result.registers)
    return "ok"


def main(ops):
    client = None
    for op in ops:
        f = op.split()
        try:
            if f[0] == "open":
                if client:
                    client.close()
                framer = ModbusAsciiFramer if f[2] == "ascii" else ModbusRtuFramer
                client = ModbusSerialClient(f[1], framer=framer, baudrate=int(f[3]),
                                            parity=f[4], bytesize=int(f[5]),
                                            stopbits=int(f[6]), timeout=1, retries=0)
                line = "ok" if client.connect() else "none"
            elif f[0] == "tcp":
                if client:
                    client.close()
                client = ModbusTcpClient(f[1], port=int(f[2]), timeout=1, retries=0)
                line = "ok" if client.connect() else "none"
            elif f[0] == "read":
                line = report(client.read_holding_registers(int(f[2], 0), int(f[3]),
                                                            slave=int(f[1])), values=True)
            elif f[0] == "write":
                line = report(client.write_register(int(f[2], 0), int(f[3], 0),
                                                    slave=int(f[1])))
            elif f[0] == "writes":
                vals = [int(v, 0) for v in f[3].split(",")]
                line = report(client.write_registers(int(f[2], 0), vals, slave=int(f[1])))
            else:
                line = "bad operation"
        except ModbusException:
            line = "none"
        print(line, flush=True)
    if client:
        client.close()


if __name__ == "__main__":
    main(sys.argv[1:])
