// KXV_PROFILE: the user's speed profile ("kxv_profile"): for the profile
// classes (single notes, double notes, chromatic, scale, pattern, random)
// the clean speed and the play-along speed in beats per minute, measured
// with the speed trainer's player from 30 bpm up in steps of 5 (Space: still
// fine, Enter: marks the clean speed, then the play-along speed; Escape
// quits). It writes the profile view's HTML and builds the chart data of the
// progress screen. Created by the speed-trainer administrator with the
// user's client id as prefix; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/apphistory.h"

class TKxvPlayer;
class TKxvTune;
class TSpeedCurveData;

enum TKxvProfileClass : int32_t {
  kpcNone = 0,  // the profile's home: the class overview
  kpcSingle = 1,
  kpcDouble = 2,
  kpcChromatic = 3,
  kpcScale = 4,
  kpcPattern = 5,
  kpcRandom = 6,
};

// The translated class name; empty for 0 and other values.
std::string PROFILECLASSNAME(int32_t profileClass);
// Reads "M" + clean + "," + play-along (anything up to the first "M" is
// dropped); 0 and 0 for a text without "M" or without a comma inside.
void READPROFILEMM(std::string_view text, int32_t& clean, int32_t& playAlong);

class TKxvProfile : public TAppHistory {
public:
  TKxvProfile(TComponent* owner, const std::string& name, const std::string& prefix,
              TTimeResolution resolution);
  ~TKxvProfile() override;

  // Set by the administrator.
  TKxvPlayer* Player = nullptr;
  TKxvTune* Tune = nullptr;  // THETUNE
  // The page callback (sender, code, value); 1101/120 reloads the view.
  std::function<void(TObject* sender, int32_t code, int32_t value)> OnUpdate;
  // The administrator's "profile_fingering" option.
  std::function<bool()> ProfileFingering;

  int32_t Class = kpcNone;
  bool Running = false;
  int32_t CleanSpeed = 0;      // marked by the first Enter; 0 not yet
  int32_t PlayAlongSpeed = 0;  // marked by the second Enter
  TSpeedCurveData* CurveState = nullptr;  // the player's, taken at START
  int32_t RandomCounter = 0;

  // The "kxv:" commands of the profile view; false when not one of them.
  bool ONCMD(const std::string& cmd);
  using TAppHistory::ONLOADHV;
  // Appends the profile view's HTML.
  void ONLOADHV(std::vector<std::string>& lines);
  bool ONSPACE();
  bool ONENTER();
  bool ONESCAPE();

  void START(int32_t profileClass);
  bool STOP();
  void NEXTMM();
  bool GOHOME();
  bool ISHOME() const { return Class == kpcNone; }
  // The class's test exercise into Tune.
  void LOADTUNE();
  void SAVEPROFILE(int32_t profileClass, int32_t clean, int32_t playAlong);
  // The stored value "P" + class; empty when none.
  std::string PROFILESTRING(int32_t profileClass);
  std::string PROFIIMG(const std::string& kind, const std::string& text) const;
  // The transient chart node "~chart" of the data node.
  TXMLNode* CHART();
  void UPDATECHART();
  // The demo chart "~demo" > name, rebuilt from the course page of that name
  // or the built-in points.
  TXMLNode* DEMOCHART(const std::string& name);
  int32_t RANDOMTUNEID();

  // Whether the node is one this profile offers to the chart painter.
  bool OFFERS(const TXMLNode* node);

private:
  void update();
  int32_t plainMM() const;
  // Reaching the top tempo ends the measurement.
  void finishAtTop();
};

// The fingering code that LOADTUNE appends to a test line ("5-4 @2").
std::string PROFILEFINGERINGCODE(std::string_view line);
