#!/usr/bin/python3
"""A pyserial client of the COM server, one command a line on stdin.

rfc2217_client.py PORT [SCHEME [BAUD]]: SCHEME rfc2217 (the default) or socket (plain
TCP); BAUD the line an RFC 2217 client asks for on opening, 19200 by default.

line BAUD BITS PARITY STOP | flow rtscts/xonxoff/none | rts 0/1 | dtr 0/1 | break 0/1 | write HEX | send FILE |
read N (prints hex) | modem (prints cts dsr ri cd) | quit; each answer is one line.
"""
import sys

import serial


def main():
    scheme = sys.argv[2] if len(sys.argv) > 2 else "rfc2217"
    baud = int(sys.argv[3]) if len(sys.argv) > 3 else 19200
    port = serial.serial_for_url("%s://127.0.0.1:%s" % (scheme, sys.argv[1]), baudrate=baud,
                                 timeout=10)
    print("open", flush=True)
    for text in sys.stdin:
        words = text.split()
        if not words:
            continue
        cmd, args = words[0], words[1:]
        if cmd == "line":
            port.apply_settings({"baudrate": int(args[0]), "bytesize": int(args[1]),
                                 "parity": args[2], "stopbits": int(args[3])})
            answer = "ok"
        elif cmd == "flow":
            # pyserial refuses both at once, even for a moment: the one going off goes first.
            for name in sorted(("rtscts", "xonxoff"), key=lambda n: n == args[0]):
                setattr(port, name, name == args[0])
            answer = "ok"
        elif cmd in ("rts", "dtr", "break"):
            name = "break_condition" if cmd == "break" else cmd
            setattr(port, name, args[0] == "1")
            answer = "ok"
        elif cmd == "write":
            port.write(bytes.fromhex(args[0]))
            answer = "ok"
        elif cmd == "send":
            with open(args[0], "rb") as f:
                port.write(f.read())
            answer = "ok"
        elif cmd == "read":
            data = port.read(int(args[0]))
            answer = data.hex() or "-"
        elif cmd == "modem":
            answer = " ".join(str(int(v)) for v in (port.cts, port.dsr, port.ri, port.cd))
        elif cmd == "quit":
            break
        else:
            answer = "unknown " + cmd
        print(answer, flush=True)
    port.close()


if __name__ == "__main__":
    main()
