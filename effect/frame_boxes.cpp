#include "effect/frame_boxes.h"

#include "effect/frame_cycle.h"

CLitRecord g_lit;

void GetFrameBoxes(FRAME_BOXES* drawn, FRAME_BOXES* before)
{
    g_lit.Get(0, &g_frame, drawn);
    g_lit.Get(1, &g_frame, before);
}

void GetChangedBoxes(FRAME_BOXES* changed)
{
    g_lit.GetChanged(&g_frame, changed);
}

int GetLitTiles(const unsigned char** drawn, const unsigned char** before, int* columns,
                int* rows)
{
    *drawn = g_lit.Tiles(0, &g_frame);
    *before = g_lit.Tiles(1, &g_frame);
    *columns = g_lit.Columns();
    *rows = g_lit.Rows();
    return *drawn && *before;
}
