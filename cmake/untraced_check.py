"""Fails when a program holds the start-up trace's variable name, i.e. when a
build that must not trace (the product, a release) was compiled with it.
   untraced_check.py PROGRAM.exe"""
import sys

NAME = "TESMARIND_STARTUP_TRACE_FILE"

with open(sys.argv[1], "rb") as f:
    image = f.read()
if NAME.encode("utf-16-le") in image or NAME.encode("ascii") in image:
    sys.exit(f"{sys.argv[1]} can write the start-up trace; only the windows-trace preset may build it so")
