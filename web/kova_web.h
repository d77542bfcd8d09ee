// What the web page calls in the module: the effect at a size, its motion, its pictures as the
// canvas takes them, and the still frame's query read as kova-render reads its options.
#ifndef KOVA_WEB_KOVA_WEB_H
#define KOVA_WEB_KOVA_WEB_H

#include <cstdint>

enum {
    KOVA_STARTED = 0,
    KOVA_BAD_SIZE = 1,   // a side outside 1..32767
    KOVA_NO_MEMORY = 2,  // the frame, the sprite or the canvas's picture could not be allocated
};

enum { PARSED_WIDTH, PARSED_HEIGHT, PARSED_HAVE_SEED, PARSED_SEED, PARSED_FRAMES, PARSED_COUNT };

extern "C" {

// Starts the effect afresh at width x height with `seed`, stopping any earlier one. On failure
// nothing is left running.
int kova_start(int width, int height, uint32_t seed);
void kova_stop();
// `steps` motion steps, drawing nothing.
void kova_advance(int steps);
// Draws the stars where they stand into the frame (the motion is kova_advance's); 0 when not
// started.
int kova_draw();
// Brings the picture up to the frame last drawn and returns how many boxes (kova_boxes) hold
// every pixel in which it changed: the whole picture after a start, none when nothing was drawn
// since the last conversion. A drawing never converted leaves the next conversion whole.
int kova_convert();
// The picture: width x height RGBA pixels, top row first, alpha 255; null when not started.
const unsigned char* kova_picture();
// The last conversion's boxes: x, y, width and height each, none overlapping another.
const int32_t* kova_boxes();

// Reads `args`, kova-render's options --width, --height, --seed and --frames one a line
// ("--width=800"), in the forms and by the rules of every KOVA command line. Returns 1 with
// kova_parsed() filled, or 0 with kova_error() saying why.
int kova_parse(const char* args);
// PARSED_COUNT values, indexed by PARSED_*; the seed as its 32 bits.
const int32_t* kova_parsed();
const char* kova_error();
// The longest side kova_start takes, that of every KOVA program.
int kova_max_side();
}

#endif
