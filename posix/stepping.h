// The field steps against the clock, frames are drawn when the display will show them: a step is
// the effect's motion (AdvanceParticles), a frame the picture of the latest step. Step n's
// picture is kova-render's frame n: the field as it starts is step 1, and every step after it is
// one motion, taken one by one however many fell due between two frames.
#ifndef KOVA_POSIX_STEPPING_H
#define KOVA_POSIX_STEPPING_H

class CStepClock {
public:
    CStepClock();

    // Step 1 is taken at `now` (the effect just started), the next ones fall due `interval`
    // seconds apart (never less than MIN_INTERVAL); with `last` above 0 the field stops at step
    // `last`.
    void Start(double now, double interval, int last);
    // Takes every step due by `now`. After a stall (the process stopped, the machine asleep) of
    // more than MAX_BEHIND steps the rest are let go and the next falls due one interval from
    // `now`, with no burst. Returns the number taken.
    int Take(double now);

    // The latest step taken: the one a frame drawn now shows.
    int Step() const { return m_step; }
    int Stopped() const { return m_last > 0 && m_step >= m_last; }
    // When the next step falls due; a stopped field has none (a day from its last).
    double Due() const { return m_due; }

    static const double MIN_INTERVAL;
    static constexpr int MAX_BEHIND = 100;

private:
    double m_interval;
    double m_due;
    int m_step;
    int m_last;
};

// The picture of the field as it stands into g_frame, without moving it: what DrawFrame draws.
void DrawStep();

#endif
