#!/usr/bin/env python3
"""Steers the game's settler and spacetruck for bench/FrameRateBench.sh by the state file the
game writes when RELPRST_STATE_FILE names it (game/StateProbe.h gives its lines), with keys
sent through xdotool to the game's window.

    FlightPilot.py STATE_FILE WINDOW board          walks to the truck and gets in
    FlightPilot.py STATE_FILE WINDOW fly SECONDS    takes off and holds the truck in space

"board" exits 0 once the game is in the spacetruck. "fly" climbs out of every planet's pull
and holds the truck still there, then prints the share of the seconds it spent in the air, in
the truck: a stretch measured while the truck lay on the ground would not be a flight."""
import math
import subprocess
import sys
import time

CLEAR = 11.5      # where the truck waits, from the nearest centre: planets pull within 10
REACH = 0.3       # the settler stands this near the truck to get in
CRUISE = 0.04     # world units an update (1/60 s): the climb's speed


class Game:
    def __init__(self, path):
        self.path = path
        self.file = None
        self.pending = ""
        self.bodies = []
        self.home = -1
        self.state = None

    def refresh(self):
        if self.file is None:
            try:
                self.file = open(self.path, "r")
            except OSError:
                return False
        self.pending += self.file.read()
        *lines, self.pending = self.pending.split("\n")
        for line in lines:
            words = line.split()
            if words[:1] == ["world"]:
                self.read_world(words)
            elif words[:1] == ["state"]:
                self.state = self.read_state(words)
        return self.state is not None and self.bodies

    def read_world(self, words):
        self.home, count = int(words[1]), int(words[2])
        at, bodies = 3, []
        for _ in range(count):
            x, y, radius = float(words[at]), float(words[at + 1]), float(words[at + 2])
            bodies.append((x, y, radius))
            at += 7
        self.bodies = bodies

    @staticmethod
    def read_state(words):
        state = {"mode": int(words[2]), "settler": (float(words[4]), float(words[5]))}
        truck = words.index("truck")
        if words[truck + 1] != "none":
            t = [float(w) for w in words[truck + 1:truck + 11]]
            state["truck"] = {"p": (t[0], t[1]), "v": (t[2], t[3]), "nose": (t[4], t[5]), "spin": t[6],
                              "ground": t[7] != 0, "fuel": t[9]}
        return state

    def nearest(self, point):
        return min(self.bodies, key=lambda b: math.hypot(point[0] - b[0], point[1] - b[1]))


class Keys:
    def __init__(self, window):
        self.down = set()
        # Keys go in through the X server's test extension to the focused window, as a
        # keyboard's do.
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)

    def hold(self, wanted):
        for key in self.down - wanted:
            subprocess.run(["xdotool", "keyup", key], check=False)
        for key in wanted - self.down:
            subprocess.run(["xdotool", "keydown", key], check=False)
        self.down = set(wanted)

    def press(self, key):
        subprocess.run(["xdotool", "key", key], check=False)


def heading(x, y):
    return math.atan2(-x, y)  # counter-clockwise from up, as the game turns


def wrap(angle):
    return (angle + math.pi) % (2.0 * math.pi) - math.pi


def board(game, keys, limit=60.0):
    deadline = time.monotonic() + limit
    pressed = 0.0
    while time.monotonic() < deadline:
        time.sleep(0.02)
        if not game.refresh():
            continue
        state = game.state
        if state["mode"] == 1:
            keys.hold(set())
            return True
        if "truck" not in state:
            break
        home = game.bodies[game.home]
        settler, truck = state["settler"], state["truck"]["p"]
        apart = math.hypot(settler[0] - truck[0], settler[1] - truck[1])
        if apart < REACH:
            keys.hold(set())
            if time.monotonic() - pressed > 1.0:
                keys.press("space")
                pressed = time.monotonic()
            continue
        # Left walks toward smaller angles about the planet's centre.
        a = heading(settler[0] - home[0], settler[1] - home[1])
        b = heading(truck[0] - home[0], truck[1] - home[1])
        keys.hold({"Left"} if wrap(b - a) < 0.0 else {"Right"})
    keys.hold(set())
    return False


def fly(game, keys, seconds):
    end = time.monotonic() + seconds
    looks = airborne = 0
    while time.monotonic() < end:
        time.sleep(0.01)
        if not game.refresh() or "truck" not in game.state:
            continue
        state, truck = game.state, game.state["truck"]
        looks += 1
        airborne += state["mode"] == 1 and not truck["ground"]
        p, v, nose = truck["p"], truck["v"], truck["nose"]
        body = game.nearest(p)
        out = (p[0] - body[0], p[1] - body[1])
        distance = math.hypot(*out)
        # Out of the pull at the climb's speed, then still.
        if distance < CLEAR:
            wanted = (out[0] / distance * CRUISE, out[1] / distance * CRUISE)
        else:
            wanted = (0.0, 0.0)
        needed = (wanted[0] - v[0], wanted[1] - v[1])
        size = math.hypot(*needed)
        held = set()
        if size > 0.002:
            error = wrap(heading(*needed) - heading(*nose))
            coast = truck["spin"] * abs(truck["spin"]) / (2.0 * 1.2)
            if not truck["ground"] or abs(error) < 0.3:
                if error - coast > 0.05:
                    held.add("Right")
                elif error - coast < -0.05:
                    held.add("Left")
            if abs(error) < 0.35:
                held.add("Up")
        keys.hold(held)
    keys.hold(set())
    share = 100.0 * airborne / looks if looks else 0.0
    print(f"in the air, in the truck: {share:.0f} % of {looks} looks")
    return share


def main():
    path, window, what = sys.argv[1], sys.argv[2], sys.argv[3]
    game, keys = Game(path), Keys(window)
    if what == "board":
        return 0 if board(game, keys) else 1
    if what == "fly":
        fly(game, keys, float(sys.argv[4]))
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
