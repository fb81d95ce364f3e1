// What a whole-pad upload is going to do, as one value computed before its first write: which slot
// writes which pad file, which stale promo files go (deleted before any slot is written), and, once
// compared with the pad, which slots the pad already holds byte for byte. The upload carries it out,
// -check reports it instead, and a window can read from it what the pad holds after the upload:
// every slot of paWrite or paUnchanged holds its picture under Name, the Deletes are gone, and every
// other listed file is left as it was.
#pragma once

#include "core/PicSlots.h"

#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

// What the upload does with one slot.
enum TPlanAction : std::uint8_t {
    paNone,     // nothing: the slot holds no picture
    paWrite,    // the slot's picture is written as the pad file Name
    paUnchanged // the pad's file Name holds the slot's picture already: nothing is sent
};

struct TPlannedSlot {
    TPlanAction Action = paNone;
    // The pad file the slot writes (or holds unchanged); empty for paNone.
    std::string Name;
    // The size of the slot's encoded picture; -1 until the comparison encoded it.
    std::int64_t Bytes = -1;

    friend bool operator==(const TPlannedSlot &, const TPlannedSlot &) = default;
};

// A stale promo file: listed, the old file of a promo row at or beyond the number of enabled promo
// rows. It may be a slot's target too (when a held row shifts the numbers): then it is deleted
// before its new picture is written, unless the pad holds that picture already.
struct TStaleFile {
    std::string Name; // as the pad lists it
    int FID = -1;     // the row whose old file it is
    std::int32_t Bytes = 0;

    friend bool operator==(const TStaleFile &, const TStaleFile &) = default;
};

struct TUploadPlan {
    std::array<TPlannedSlot, FrameSlotCount> Slots;
    std::vector<TStaleFile> Deletes;
    // Whether the slots were compared with the pad (only then can a slot be paUnchanged).
    bool Compared = false;

    // The pad file Name holds its slot's picture already: it is not deleted either.
    void KeepUnchanged(const std::string &Name);
    // Whether a sign screen is written, so the pad restarts after the upload.
    bool ResetDue() const;
    // Whether the upload writes or deletes anything.
    bool Changes() const;

    friend bool operator==(const TUploadPlan &, const TUploadPlan &) = default;
};

// The encoded picture of a slot (the pad's format); called only when the slot is compared or written.
using TSlotEncoder = std::function<std::unique_ptr<std::istream>()>;
// The six slots' pictures in the pad's format, each encoded only when its slot is compared or written.
using TSlotPictures = std::array<TSlotEncoder, FrameSlotCount>;

// The plan by the slot rules and PadDirectory as it is now (in update mode a fresh listing); every
// enabled slot is paWrite. Slots is not changed (its promo numbering starts from 1 on a copy). No pad
// command is sent.
TUploadPlan PlanUpload(const TPicSlots &Slots);

// The whole stream Encode gives, from its start; false when it gives none or cannot be read.
bool EncodedPicture(const TSlotEncoder &Encode, std::string &Data);
