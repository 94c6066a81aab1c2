#!/usr/bin/env python3
"""Steers the game's settler and spacetruck for bench/FrameRateBench.sh by the state file the
game writes when RELPRST_STATE_FILE names it (game/StateProbe.h gives its lines), with keys
sent through xdotool to the game's window.

    FlightPilot.py STATE_FILE WINDOW board          walks to the truck and gets in
    FlightPilot.py STATE_FILE WINDOW fly SECONDS    takes off and holds the truck in space

"board" exits 0 once the game is in the spacetruck. "fly" climbs out of every planet's pull
on a way clear of the asteroids and holds the truck still there (getting back in should the
settler be thrown out), then prints the share of the seconds it spent in the air, in the
truck, and how often it came down: a stretch measured while the truck lay on the ground would
not be a flight."""
import math
import subprocess
import sys
import time

CLEAR = 11.5      # where the truck waits, from the nearest centre: planets pull within 10
REACH = 0.3       # the settler stands this near the truck to get in
CRUISE = 0.04     # world units an update (1/60 s): the climb's speed
CLIMB = 0.015     # the speed of the climb off the ground
LIFT = 1.0        # the climb goes straight up this far above the terrain before it turns
BRAKING = 0.006   # the speed toward the point where the truck waits, a unit away from it
DRIFT = 3.0       # how far the truck may coast past the point while it turns to stop
MARGIN = 2.0      # the least gap between the way out and any body's surface
TERRAIN = 1.2     # the highest terrain of a body, in its radius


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
            # The terrain rises up to about an eighth of the radius above it; the pilot keeps
            # clear of a fifth.
            bodies.append((x, y, radius, int(words[at + 4]), radius * TERRAIN))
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
        """The index of the body whose surface is nearest the point."""
        return min(range(len(self.bodies)),
                   key=lambda i: math.hypot(point[0] - self.bodies[i][0], point[1] - self.bodies[i][1]) - self.bodies[i][2])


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


def walk_step(game, keys, pressed):
    """One look of the walk to the truck and the getting in; the time Space was last pressed."""
    state = game.state
    settler, truck = state["settler"], state["truck"]["p"]
    if math.hypot(settler[0] - truck[0], settler[1] - truck[1]) < REACH:
        keys.hold(set())
        if time.monotonic() - pressed > 1.0:
            keys.press("space")
            pressed = time.monotonic()
        return pressed
    # Left walks toward smaller angles about the centre of the body the settler stands on.
    body = game.bodies[game.nearest(settler)]
    a = heading(settler[0] - body[0], settler[1] - body[1])
    b = heading(truck[0] - body[0], truck[1] - body[1])
    keys.hold({"Left"} if wrap(b - a) < 0.0 else {"Right"})
    return pressed


def board(game, keys, limit=60.0):
    deadline = time.monotonic() + limit
    pressed = 0.0
    while time.monotonic() < deadline:
        time.sleep(0.02)
        if not game.refresh():
            continue
        if game.state["mode"] == 1:
            keys.hold(set())
            return True
        if "truck" not in game.state:
            break
        pressed = walk_step(game, keys, pressed)
    keys.hold(set())
    return False


def clearance(game, a, b, skipped=-1):
    """How near the segment a-b passes the terrain of any body but the one skipped, at its
    highest, in world units."""
    least = float("inf")
    for index, (x, y, _, _, top) in enumerate(game.bodies):
        if index == skipped:
            continue
        ex, ey = b[0] - a[0], b[1] - a[1]
        length = ex * ex + ey * ey
        t = 0.0 if length == 0.0 else max(0.0, min(1.0, ((x - a[0]) * ex + (y - a[1]) * ey) / length))
        gap = math.hypot(a[0] + ex * t - x, a[1] + ey * t - y) - top
        least = min(least, gap)
    return least


def plan(game, truck):
    """Where to hold the truck: out of the pull of the body it stands on, on the line out from
    it, the line turned as little as need be for the climb, and the drift past the point, to
    keep clear of every body (another's pull there is held against). A world is made anew each game, and the asteroid belts
    lie between the planets: a straight climb passes one close now and then, and a touch
    throws the settler out."""
    p = truck["p"]
    home = game.nearest(p)
    cx, cy, _, _, top = game.bodies[home]
    up = heading(p[0] - cx, p[1] - cy)
    lift = math.hypot(p[0] - cx, p[1] - cy)
    start = (cx + (p[0] - cx) / lift * (top + LIFT), cy + (p[1] - cy) / lift * (top + LIFT))
    best = None
    for k in range(-36, 37):
        angle = up + k * math.pi / 36.0
        d = (-math.sin(angle), math.cos(angle))
        hold = (cx + d[0] * CLEAR, cy + d[1] * CLEAR)
        beyond = (hold[0] + d[0] * DRIFT, hold[1] + d[1] * DRIFT)
        # The way starts the climb's height above the home planet and must not sink back
        # toward it; every other body it passes at the margin.
        gap = min(clearance(game, start, hold, home), clearance(game, hold, beyond))
        sinks = min(clearance(game, start, hold), clearance(game, hold, beyond)) < 0.5 * LIFT
        clear = gap >= MARGIN and not sinks
        score = (clear, -abs(k) if clear else gap - (CLEAR if sinks else 0.0))
        if best is None or score > best[0]:
            best = (score, hold, home)
    return best[1], best[2]


def fly(game, keys, seconds):
    end = time.monotonic() + seconds
    looks = airborne = landings = ejections = 0
    hold = home = None
    risen = False  # the truck has climbed off the ground since it last touched it
    pressed = 0.0
    while time.monotonic() < end:
        time.sleep(0.01)
        if not game.refresh() or "truck" not in game.state:
            continue
        state, truck = game.state, game.state["truck"]
        looks += 1
        flying = state["mode"] == 1 and not truck["ground"]
        airborne += flying
        if risen and not flying:
            landings += state["mode"] == 1
            ejections += state["mode"] != 1
            risen = False
        if state["mode"] != 1:
            # Thrown out: back in, and up again from wherever the truck lies.
            pressed = walk_step(game, keys, pressed)
            hold = None
            continue
        p, v, nose = truck["p"], truck["v"], truck["nose"]
        if hold is None or truck["ground"]:
            hold, home = plan(game, truck)
        cx, cy, _, _, top = game.bodies[home]
        out = (p[0] - cx, p[1] - cy)
        altitude = math.hypot(*out) - top
        risen = risen or (flying and altitude >= LIFT)
        to = (hold[0] - p[0], hold[1] - p[1])
        distance = math.hypot(*to)
        if altitude < LIFT:
            # Off the ground first, straight up as the truck stands, and slowly, so that it
            # does not coast far while it turns onto its way out.
            wanted = (out[0] / math.hypot(*out) * CLIMB, out[1] / math.hypot(*out) * CLIMB)
        elif distance > 0.3:
            # On to the point, slowing down on the way in, then still.
            speed = min(CRUISE, BRAKING * distance)
            wanted = (to[0] / distance * speed, to[1] / distance * speed)
        else:
            wanted = (0.0, 0.0)
        needed = (wanted[0] - v[0], wanted[1] - v[1])
        size = math.hypot(*needed)
        held = set()
        if size > 0.002:
            error = wrap(heading(*needed) - heading(*nose))
            coast = truck["spin"] * abs(truck["spin"]) / (2.0 * 1.2)
            if not truck["ground"]:
                if error - coast > 0.05:
                    held.add("Right")
                elif error - coast < -0.05:
                    held.add("Left")
            # On the ground the truck cannot turn: up along its nose, as far as it leans.
            if abs(error) < (0.6 if truck["ground"] else 0.35):
                held.add("Up")
        keys.hold(held)
    keys.hold(set())
    share = 100.0 * airborne / looks if looks else 0.0
    print(f"in the air, in the truck: {share:.0f} % of {looks} looks"
          f" (came down {landings} times, thrown out {ejections} times)")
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
