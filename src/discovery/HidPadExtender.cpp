#include "discovery/HidPadExtender.h"

const std::vector<TRProductInfoList> ProductInfoList = {
    {VID_A, 0xFE12, 0xFE12, ptBootLoader}, {VID_B, 0x0001, 0x00FF, ptBootLoader},
    {VID_A, 0x2000, 0x2000, ptTamber1x},   {VID_B, 0x2000, 0x2000, ptTamber1x},
    {VID_B, 0xFE12, 0xFE12, ptTamber1x},   {VID_A, 0x2001, 0x2001, ptTamber3x},
    {VID_B, 0x2001, 0x2001, ptTamber3x},   {VID_A, 0x2002, 0x2002, ptLirraPad},
    {VID_B, 0x2002, 0x2002, ptLirraPad},   {VID_B, 0x0501, 0x05FF, ptTamber3x},
    {VID_B, 0x0601, 0x06FF, ptLirraPad},   {VID_B, 0x0701, 0x07FF, ptDovanPad},
    {VID_B, 0x0801, 0x087F, ptWennaPad},   {VID_B, 0x0881, 0x08FF, ptZeltoPad},
    {VID_B, 0x0901, 0x09E0, ptOrbiPad},    {VID_B, 0x09E1, 0x09FF, ptHeskPad},
    {VID_C, 0x0501, 0x05FF, ptTamber3x},   {VID_C, 0x0601, 0x06FF, ptLirraPad},
    {VID_C, 0x0701, 0x07FF, ptDovanPad},   {VID_C, 0x0801, 0x087F, ptWennaPad},
    {VID_C, 0x0881, 0x08FF, ptZeltoPad},   {VID_C, 0x0901, 0x09E0, ptOrbiPad},
    {VID_C, 0x09E1, 0x09FF, ptHeskPad},    {VID_D, 0x0500, 0x05FF, ptTamber3x},
    {VID_D, 0x0600, 0x06FF, ptLirraPad},   {VID_D, 0x0700, 0x07FF, ptDovanPad},
    {VID_D, 0x0800, 0x087F, ptWennaPad},   {VID_D, 0x0881, 0x08FF, ptZeltoPad},
    {VID_D, 0x0901, 0x09E0, ptOrbiPad},    {VID_D, 0x09E1, 0x09FF, ptHeskPad},
};
