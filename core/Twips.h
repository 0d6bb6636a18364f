#pragma once

// Window and control geometry is given in twips; 15 twips are one pixel at 96 dpi.
constexpr int TwipsPerPixel = 15;
constexpr int Px(int twips)
{
    return twips / TwipsPerPixel;
}
constexpr int Twips(int pixels)
{
    return pixels * TwipsPerPixel;
}
