// The numbers the game's objects and its guide pass each other: the guide's tips (its pages,
// numbered as the tip history file stores them), the status lines under the to-do list, the
// hint contexts (which list of key hints shows), the keys a hint line names and the bits that
// pick lines within a list.
// Tips are stored and shown (a tip's page is its number + 1), so their values never change.
#pragma once

enum Tip : int
{
    TIP_INTRODUCTION = 0,     // a played game loads
    TIP_COWS = 1,             // the places on the home planet the game points out
    TIP_FENCES = 2,
    TIP_CARRYING = 3,
    TIP_TREES = 4,
    TIP_WHEAT_PLANTS = 5,
    TIP_WOOD = 6,             // the settler picks up each kind of thing
    TIP_WHEAT = 7,
    TIP_MEAT = 8,
    TIP_MOVING_COWS = 9,
    TIP_PLANTING_SEEDS = 10,
    TIP_HOME = 11,            // the house; also the to-do list's first stage
    TIP_HOME_COMPLETE = 12,
    TIP_CHILD_BORN = 13,
    TIP_CHILD_GROWN = 14,
    TIP_SPACETRUCK = 15,
    TIP_PILOTING = 16,        // the settler climbs into the spacetruck
    TIP_FUEL = 17,            // the fuel gauge drops to five lights
    TIP_DAMAGE = 18,          // a hard or tilted landing
    TIP_HUNGRY = 19,
    TIP_STARVING = 20,
    TIP_DEATH = 21,           // shown once a game, interrupting any other
};

enum StatusLine : int
{
    STATUS_NONE = 0,
    STATUS_HUNGRY = 1,
    STATUS_STARVING = 2,
};

// The situation a list of key hints is for; CONTEXT_NONE empties the hints.
enum HintContext : int
{
    CONTEXT_NONE = 0,
    CONTEXT_WHEAT = 1,  // hands free: what Ctrl (or, for a cow, Alt too) would take
    CONTEXT_CARRYING_WHEAT = 2,
    CONTEXT_MEAT = 3,
    CONTEXT_CARRYING_MEAT = 4,
    CONTEXT_WOOD = 5,
    CONTEXT_CARRYING_WOOD = 6,
    CONTEXT_COW = 7,
    CONTEXT_CARRYING_COW = 8,
    CONTEXT_SEED = 9,
    CONTEXT_CARRYING_SEED = 10,
    CONTEXT_WHEAT_PLANT = 11,  // hands free: what Alt would harvest
    CONTEXT_TREE = 12,
    CONTEXT_SPACETRUCK = 13,  // beside it: Space enters it or pulls it out
    CONTEXT_HOUSE = 14,       // beside the complete house: Space visits the wife
    CONTEXT_IN_SPACETRUCK = 15,
    CONTEXT_COUNT = 16,
};

// The key a hint line is for, in the order the lines show.
enum HintKey : int
{
    HINT_KEY_UP = 0,
    HINT_KEY_LEFT = 1,
    HINT_KEY_RIGHT = 2,
    HINT_KEY_CTRL = 3,
    HINT_KEY_ALT = 4,
    HINT_KEY_SPACE = 5,
    HINT_KEY_OUT_OF_FUEL = 6,  // no key: the line an empty tank shows
    HINT_KEY_COUNT = 7,
};

// The bits that pick lines within a hint list: each says what a key will do, so that a line
// shows exactly when its key does what it names.
enum HintBit : int
{
    HINT_EATS = 1,            // Space eats the carried food
    HINT_BUILDS_FENCE = 2,    // Space builds a fence with the carried wood
    HINT_LOADS = 4,           // Ctrl loads what is carried into the spacetruck
    HINT_REPAIRS = 8,         // Space repairs the spacetruck with the carried wood
    HINT_PULLS_OUT = 16,      // Space pulls the spacetruck out of its ditch
    HINT_REFUELS = 32,        // Space refuels the spacetruck with the carried wood
    HINT_BUILDS_HOUSE = 64,   // Space builds on the house with the carried wood
    HINT_THRUSTS = 128,       // in the spacetruck, Up thrusts
    HINT_OUT_OF_FUEL = 256,   // in the spacetruck, the tank is empty
    HINT_CARGO = 512,         // in the spacetruck, Ctrl unloads cargo
    HINT_TURNS = 1024,        // in the spacetruck, Left and Right turn it
};
