#!/usr/bin/env python3
"""Drives Debian's Audacity through its mod-script-pipe module, as a user's
script does: starts Audacity on the display it is given (with a private
configuration under $HOME that enables the module, skips the splash screen
and exports 32-bit float WAV), sends each COMMAND in order, waits for its
answer, and stops Audacity. Exits 0 when every command answered OK.

    audacity-script.py [--settings "EFFECT ID" "KEY=VALUE ..."]... COMMAND...

--settings gives an effect the settings its dialog would leave (Audacity's
scripting applies a plug-in effect with those, whatever parameters the
command names): EFFECT ID as Audacity registers it ("LV2_Ombrin
Plugins_Varnelle"), keys as its dialog names the controls ("TIME",
"DRY_WET"). LV2 plug-ins are found through LV2_PATH as Audacity reads it.
Audacity must not be running already for this user (its pipes are per
user)."""

import base64
import os
import select
import signal
import subprocess
import sys
import time

MODULE = "/usr/lib/audacity/modules/mod-script-pipe.so"
START_SECONDS = 90
COMMAND_SECONDS = 120


def write_effect_settings(home, settings):
    # Audacity keeps each effect's settings under the base64 of its ID.
    text = "[pluginsettings]\n"
    for effect, parameters in settings:
        group = base64.b64encode(("Effect_" + effect).encode()).decode().replace("=", "\\=")
        quoted = " ".join(f'{k}="{v}"' for k, v in (item.split("=", 1) for item in parameters.split()))
        # Initialized: the defaults were read once, so Audacity does not
        # write them over the settings when it starts.
        text += f"[pluginsettings/base64\\:{group}/private/FactoryDefaults]\nInitialized=1\n"
        text += f"[pluginsettings/base64\\:{group}/private/CurrentSettings]\nParameters={quoted}\n"
    with open(os.path.join(home, ".audacity-data", "pluginsettings.cfg"), "w") as f:
        f.write(text)


def write_config(home):
    # Audacity 3.2 reads ~/.config/audacity or, where it exists, the older
    # ~/.audacity-data; both get the same file. The module is enabled by its
    # path and the date of the file Audacity last saw (1 = enabled).
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(MODULE)))
    temp = os.path.join(home, "audacity-temp")
    os.makedirs(temp, exist_ok=True)
    text = f"""PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe={MODULE}
[ModuleDateTime]
mod-script-pipe={stamp}
[Directories]
TempDir={temp}
[FileFormats]
ExportFormat_SF1=WAV
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=65542
[Warnings]
FirstProjectSave=0
MixMono=0
MixStereo=0
MixUnknownChannels=0
[AudioIO]
RecordingDevice=
PlaybackDevice=
"""
    for folder in (os.path.join(home, ".config", "audacity"), os.path.join(home, ".audacity-data")):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "audacity.cfg"), "w") as f:
            f.write(text)


class Pipes:
    """The module's two FIFOs, opened read-write so that neither open waits
    for Audacity, and no command is lost while Audacity has not opened its
    end yet."""

    def __init__(self):
        uid = os.getuid()
        self.to_path = f"/tmp/audacity_script_pipe.to.{uid}"
        self.from_path = f"/tmp/audacity_script_pipe.from.{uid}"
        self.to_fd = self.from_fd = None
        self.pending = b""

    def open(self, deadline):
        while not (os.path.exists(self.to_path) and os.path.exists(self.from_path)):
            if time.time() > deadline:
                raise RuntimeError("Audacity made no script pipes")
            time.sleep(0.2)
        self.to_fd = os.open(self.to_path, os.O_RDWR)
        self.from_fd = os.open(self.from_path, os.O_RDWR | os.O_NONBLOCK)

    def send(self, command):
        os.write(self.to_fd, (command + "\n").encode())

    def answer(self, seconds):
        """The lines up to the empty line that ends an answer, or None."""
        deadline = time.time() + seconds
        while b"\n\n" not in self.pending:
            left = deadline - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.from_fd], [], [], left)
            if ready:
                try:
                    self.pending += os.read(self.from_fd, 65536)
                except BlockingIOError:
                    pass
        text, self.pending = self.pending.split(b"\n\n", 1)
        return text.decode(errors="replace")


def main():
    arguments = sys.argv[1:]
    settings = []
    while len(arguments) >= 3 and arguments[0] == "--settings":
        settings.append((arguments[1], arguments[2]))
        arguments = arguments[3:]
    commands = arguments
    if not commands:
        print(__doc__, file=sys.stderr)
        return 2
    home = os.environ["HOME"]
    write_config(home)
    write_effect_settings(home, settings)
    for stale in ("to", "from"):
        path = f"/tmp/audacity_script_pipe.{stale}.{os.getuid()}"
        if os.path.exists(path):
            os.remove(path)

    log = open(os.path.join(home, "audacity.log"), "w")
    audacity = subprocess.Popen(["audacity"], stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    status = 1
    try:
        pipes = Pipes()
        pipes.open(time.time() + START_SECONDS)
        # Until its window is up Audacity drops what arrives on the pipe:
        # ask a harmless question until it answers.
        deadline = time.time() + START_SECONDS
        while True:
            pipes.send("GetInfo: Type=Commands Format=Brief")
            answer = pipes.answer(3)
            if answer is not None and "BatchCommand finished: OK" in answer:
                break
            if time.time() > deadline or audacity.poll() is not None:
                raise RuntimeError("Audacity never answered on its script pipe")
        # Answers to the questions asked while it started may still come.
        while pipes.answer(2) is not None:
            pass

        for command in commands:
            pipes.send(command)
            answer = pipes.answer(COMMAND_SECONDS)
            print(f"> {command}\n{answer}", flush=True)
            if answer is None or "BatchCommand finished: OK" not in answer:
                raise RuntimeError(f"the command failed: {command}")
        status = 0
    except RuntimeError as error:
        print(f"audacity-script: {error}", file=sys.stderr)
    finally:
        # Leaving through its menu would ask to save the project.
        try:
            os.killpg(audacity.pid, signal.SIGTERM)
            audacity.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(audacity.pid, signal.SIGKILL)
            audacity.wait()
    return status


if __name__ == "__main__":
    sys.exit(main())
