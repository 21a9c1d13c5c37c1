#!/usr/bin/env python3
"""Start-up benchmark: median time from process start to the page's first
paint over several runs, under a private Xvfb, and the executable's size.

    backend/app/bench/startup_bench.py [--runs N] [--binary build/velmaris]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

TIMEOUT_S = 30


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        display = pipe.readline().strip()
    return xvfb, ":" + display


def one_run(binary, env):
    started = time.perf_counter()
    proc = subprocess.Popen([binary, "--startup-probe"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        for line in proc.stdout:
            if line.strip() == "first-paint":
                elapsed = time.perf_counter() - started
                proc.wait(timeout=TIMEOUT_S)
                return elapsed
        raise RuntimeError("the program exited before its first paint")
    finally:
        if proc.poll() is None:
            proc.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(__file__), "../../../build/velmaris"))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    xvfb, display = start_xvfb()
    home = tempfile.mkdtemp(prefix="velmaris-startup-")
    env = dict(os.environ, DISPLAY=display, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
               NO_AT_BRIDGE="1")
    try:
        one_run(binary, env)  # warm the page cache and the data folder
        times = [one_run(binary, env) for _ in range(args.runs)]
    finally:
        xvfb.terminate()
        shutil.rmtree(home, ignore_errors=True)
    size = os.path.getsize(binary)
    module = os.path.join(os.path.dirname(binary), "libvelmaris_desktop.so")
    module_size = os.path.getsize(module) if os.path.exists(module) else 0
    print(f"start-up to first paint: median {statistics.median(times) * 1000:.0f} ms over {len(times)} runs "
          f"(min {min(times) * 1000:.0f} ms, max {max(times) * 1000:.0f} ms)")
    print(f"executable size: {size / (1024 * 1024):.1f} MiB ({size} bytes); desktop module with the embedded "
          f"interface: {module_size / (1024 * 1024):.1f} MiB ({module_size} bytes)")


if __name__ == "__main__":
    main()
