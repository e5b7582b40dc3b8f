// How the user's choices meet what devices name and offer.
#include "scanning/device_choices.h"

#include <gtest/gtest.h>

namespace {

using scanning::Mode;
using scanning::Source;

// "ADF Duplex" names both a feeder and duplex, and duplex has to win. Names that fit no source
// give nullopt instead of falling back to the flatbed.
TEST(DeviceChoicesTest, SourceNamesOfRealDevices) {
  const struct {
    const char* name;
    std::optional<Source> source;
  } cases[] = {
      {"Flatbed", Source::Flatbed},
      {"Normal", Source::Flatbed},
      {"Automatic Document Feeder", Source::Feeder},
      {"ADF", Source::Feeder},
      {"ADF Front", Source::Feeder},
      {"ADF Duplex", Source::Duplex},
      {"Duplex", Source::Duplex},
      {"Transparency Adapter", std::nullopt},
      {"Film", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scanning::SourceOfName(c.name), c.source) << c.name;
  // The answer is the device's own spelling. "ADF Duplex" is passed over for Feeder because it
  // counts as Duplex, and an empty string means the device has no such source.
  EXPECT_EQ(scanning::DeviceSourceName(Source::Feeder, {"Flatbed", "ADF Front", "ADF Duplex"}),
            "ADF Front");
  EXPECT_EQ(scanning::DeviceSourceName(Source::Duplex, {"Flatbed"}), "");
}

TEST(DeviceChoicesTest, ModePlans) {
  const std::vector<std::string> full = {"Lineart", "Halftone", "Gray", "Color"};
  const std::vector<std::string> greyColour = {"Gray", "Color"};  // the test backend's
  const std::vector<std::string> colourOnly = {"24bit Color"};
  // An expected depth of 0 goes with an empty depth list or with the device's own Lineart mode.
  // Grey can be had from a colour-only device, but colour never from grey modes. With "Gray16"
  // listed before "Gray", the plain name must still be picked, so taking the first name that
  // begins with Gray would fail.
  const struct {
    Mode mode;
    std::vector<std::string> modes;
    std::vector<int> depths;
    std::string deviceMode;
    int depth;
    bool possible;
  } cases[] = {
      {Mode::Colour, full, {8, 16}, "Color", 8, true},
      {Mode::Grey, full, {}, "Gray", 0, true},
      {Mode::Lineart, full, {1, 8}, "Lineart", 0, true},
      // Without a lineart mode: grey at one bit, or grey levels made black and white here.
      {Mode::Lineart, greyColour, {1, 8, 16}, "Gray", 1, true},
      {Mode::Lineart, greyColour, {8}, "Gray", 8, true},
      {Mode::Grey, colourOnly, {}, "24bit Color", 0, true},
      {Mode::Colour, {"Gray", "Lineart"}, {}, "", 0, false},
      {Mode::Colour, {"Gray16", "Gray"}, {}, "", 0, false},
      {Mode::Grey, {"Gray16", "Gray"}, {}, "Gray", 0, true},
  };
  for (const auto& c : cases) {
    const scanning::ModePlan plan = scanning::PlanMode(c.mode, c.modes, c.depths);
    EXPECT_EQ(plan.possible, c.possible) << static_cast<int>(c.mode);
    // For a mode that cannot be had, only the possible flag counts; the device mode and depth are
    // not compared.
    if (!c.possible) continue;
    EXPECT_EQ(plan.deviceMode, c.deviceMode) << static_cast<int>(c.mode);
    EXPECT_EQ(plan.depth, c.depth) << static_cast<int>(c.mode);
  }
  // The empty depth list does not rule out Lineart, since the device has a mode of that name.
  // Colour is left out.
  EXPECT_EQ(scanning::OfferedModes({"Gray", "Lineart"}, {}),
            (std::vector<Mode>{Mode::Grey, Mode::Lineart}));
}

TEST(DeviceChoicesTest, NearestResolution) {
  scanning::ResolutionChoice list;
  list.list = {75, 150, 300, 600};
  scanning::ResolutionChoice range;
  range.min = 50;
  range.max = 1200;
  range.step = 25;
  scanning::ResolutionChoice any;
  any.min = 1;
  any.max = 1200;
  // Range steps count from the minimum, 50, so the values around 210 are 200 and 225. 210 is 10
  // from the lower and 15 from the upper, giving 200; 213 is 13 and 12 away, giving 225. 225 lies
  // exactly midway between 150 and 300 in the list. Wishes outside the limits go to the nearest
  // end, and a range with no step set gives 204 back unchanged.
  const struct {
    const scanning::ResolutionChoice* choice;
    int wanted;
    int nearest;
  } cases[] = {
      {&list, 200, 150},  {&list, 225, 300},  // as near: the higher
      {&list, 10, 75},    {&list, 9999, 600}, {&range, 200, 200},   {&range, 210, 200},
      {&range, 213, 225}, {&range, 20, 50},   {&range, 5000, 1200}, {&any, 204, 204},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanning::NearestResolution(*c.choice, c.wanted), c.nearest) << c.wanted;
  }
  EXPECT_EQ(scanning::OfferedResolutions(list), (std::vector<int>{75, 150, 300, 600}));
  scanning::ResolutionChoice narrow;
  narrow.min = 100;
  narrow.max = 300;
  narrow.step = 1;
  // A range with step 1 would hold 201 values; a short choice is offered instead, with both ends
  // included.
  EXPECT_EQ(scanning::OfferedResolutions(narrow), (std::vector<int>{100, 150, 200, 240, 300}));
}

}  // namespace
