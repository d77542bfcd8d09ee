// kova-angle-table: writes, as C++ source, the sine and cosine of every angle the effect turns by,
// computed by this build's libm. Builds whose libm may round otherwise compile the table in
// (KOVA_ANGLE_TABLE), so that they draw the very pictures of this build.
#include <cmath>
#include <cstdio>

#include "effect/effect_math.h"

namespace {

// The glow sprite's upright cross is drawn at these angles; they must be among the table's.
const double CROSS_DEGREES[] = {0, 90, 180, 270};

int IsTableAngle(double angle)
{
    for (int s = 0; s < ANGLE_SCALES; ++s) {
        for (int draw = 0; draw < RANDOM_DRAWS; ++draw) {
            if (EffectAngle(s, draw) == angle)
                return 1;
        }
    }
    return 0;
}

void WriteTable(FILE* out, const char* name, double (*function)(double))
{
    fprintf(out, "const double %s[%d][%d] = {\n", name, ANGLE_SCALES, RANDOM_DRAWS);
    for (int s = 0; s < ANGLE_SCALES; ++s) {
        fprintf(out, "{\n");
        for (int draw = 0; draw < RANDOM_DRAWS; ++draw) {
            // %a is exact: the compiler reads back the very double.
            fprintf(out, "%a,%s", function(EffectAngle(s, draw)), draw % 4 == 3 ? "\n" : " ");
        }
        fprintf(out, "},\n");
    }
    fprintf(out, "};\n");
}

double Sine(double angle)
{
    return std::sin(angle);
}

double Cosine(double angle)
{
    return std::cos(angle);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: kova-angle-table OUTPUT.h\n");
        return 2;
    }
    for (double degrees : CROSS_DEGREES) {
        if (!IsTableAngle(DegToRad(degrees))) {
            fprintf(stderr, "kova-angle-table: the cross angle %g is not in the table\n", degrees);
            return 1;
        }
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "kova-angle-table: cannot write '%s'\n", argv[1]);
        return 1;
    }
    fprintf(out, "// Written by kova-angle-table: the native libm's sine and cosine of\n"
                 "// EffectAngle(scale, draw), as [scale][draw].\n");
    WriteTable(out, "g_effectAngleSine", Sine);
    WriteTable(out, "g_effectAngleCosine", Cosine);
    if (fclose(out) != 0) {
        fprintf(stderr, "kova-angle-table: cannot write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
