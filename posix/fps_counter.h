// --fps: the frames presented per second and the share of one core used, worked out again once a
// second, as two lines of text for the front end to draw over its frame.
#ifndef KOVA_POSIX_FPS_COUNTER_H
#define KOVA_POSIX_FPS_COUNTER_H

class CFpsCounter {
public:
    CFpsCounter();

    // Starts counting at `now` (seconds on the monotonic clock); the lines say "..." until the
    // first second is over.
    void Start(double now);
    // Counts `presented` frames (0 or 1) at `now`.
    void Count(int presented, double now);

    const char* Line(int i) const { return m_line[i]; }
    static const int LINES = 2;

private:
    double m_since;
    double m_cpuSince;
    int m_frames;
    char m_line[LINES][64];
};

#endif
