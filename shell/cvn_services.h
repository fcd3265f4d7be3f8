// The services of the higher folders that the shell calls at start-up and
// while it runs: the sound output and the synthesiser (audio/), the
// instrument catalogue and the user's custom instruments (instruments/) and
// the web API client (home/). Each of those folders fills its fields when the
// program starts; tests fill them with fakes. A field left empty makes its
// step do nothing, with one "WARNING: " line in the log (CVNSERVICESMISSING).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/appxmlfile.h"

class IPlayableInstruments;
class TAppAdmin;
class TComponent;
class TControl;
class TCvnFrame;
class TXMLNode;

// The settings the sound output is opened with, in the order they are
// applied: update threads, following the system's default device, update
// period (ms), global stream volume, device buffer (ms).
struct TCvnSoundSetup {
  int32_t UpdateThreads = 4;
  bool FollowDefaultDevice = true;
  int32_t UpdatePeriodMs = 10;
  int32_t GlobalStreamVolume = 10000;
  int32_t DeviceBufferMs = 20;
};

struct TCvnServices {
  // Applies the settings, then opens the output device (-1: the system's
  // default); answers whether the device is open.
  std::function<bool(const TCvnSoundSetup& setup, int32_t device)> OpenSound;
  // Moves the open output to another device (-1: the system's default) while
  // the sound keeps running; answers whether the new device is open.
  std::function<bool(int32_t device)> SetSoundDevice;
  // Makes the one synthesiser, owned by owner, with the sound font named by
  // soundFont (the resource pack's "@" text of ATSF2).
  std::function<TComponent*(TComponent* owner, const std::string& soundFont)> CreateSynth;
  // Tunes the synthesiser by semitones and cents.
  std::function<void(int32_t semitones, int32_t cents)> SetTuning;
  // Makes the instrument catalogue from the markup texts of
  // "instruments/instruments.xml" and "instruments/guitar_tunings.xml".
  std::function<void(const std::string& instruments, const std::string& tunings)>
      CreateInstruments;
  // Frees the catalogue.
  std::function<void()> FreeInstruments;
  // The node of the user's custom instruments ("instruments") or tunings
  // ("tunings") in "user.sync"; nullptr for any other name (a plain node is
  // then made).
  std::function<std::unique_ptr<TXMLNode>(const std::string& name)> InstrumentNode;
  // Makes the web API client, owned by owner.
  std::function<TComponent*(TComponent* owner)> CreateApi;
  // The web API client's download address for a stored file (an https
  // address ending in "api/blob_get/"); the update's files are fetched from
  // it.
  std::function<std::string()> ApiDownloadAddress;
  // A new instrument node (a TCvnInstrument) for a drill's "Instrument"
  // child; empty: a plain node.
  std::function<std::unique_ptr<TXMLNode>()> NewInstrumentNode;
  // Replaces target (a node of NewInstrumentNode) by a copy of instrument
  // whose only tuning is tuning (all of its own without one); false, target
  // unchanged, when target or instrument is no instrument.
  std::function<bool(TXMLNode* target, TXMLNode* instrument, TXMLNode* tuning)> LoadInstrument;
  // The default General MIDI patch of an instrument node; empty: 0.
  std::function<int32_t(TXMLNode* instrument)> DefaultPatch;
  // The synchronisation's progress page (home/): shows or hides it, and
  // whether it exists.
  std::function<void(bool show)> ShowSyncProgress;
  std::function<bool()> SyncProgressExists;
  // Synchronises the files of mask in folder with the account (backups in
  // backupFolder), pumping messages until it ends.
  std::function<void(const std::string& url, const std::string& userId,
                     const std::string& folder, const std::string& mask,
                     const std::string& backupFolder)>
      SyncDir;
  // The web API client's address and the clearing of its parameters.
  std::function<std::string()> ApiUrl;
  std::function<void()> ApiClear;
  // Enables or disables the home page's menu panel.
  std::function<void(bool enabled)> SetHomeMenuEnabled;
  // A module's sound-font profile (root "sfp") bound to the synthesiser;
  // empty: a plain data file rooted at "sfp".
  std::function<TXmlFilePtr<TXmlDataFile>(TComponent* synth)> CreateSoundFontProfile;
  // A module's playable-instrument list with its administrator attached;
  // empty: the module has none.
  std::function<std::unique_ptr<IPlayableInstruments>(TAppAdmin* admin)>
      CreatePlayableInstruments;
  // Opens one of the home page's items ("account", "courses", "drills",
  // "tuning").
  std::function<void(const std::string& item)> OpenHomeMenuItem;
  // The views a page hosts, each owned by the page, on parent, with its
  // events bound to the page's hooks (called only while the page lives); the
  // page aligns and keeps them:
  // a fretboard (a TAxe with the ring hover) holding instrument when that
  // is an instrument node, its clicks and hovers to ONAXECLICK/ONAXEHOVER;
  std::function<TControl*(TCvnFrame* page, TControl* parent, TXMLNode* instrument)> CreateAxe;
  // a stand-alone keyboard (a TVKeyboard2) from low to high with the dark
  // blue hover of its black keys, its presses and hovers to ONVKEY/ONVKEYOVER;
  std::function<TControl*(TCvnFrame* page, TControl* parent, int32_t low, int32_t high)>
      CreateKeyboard;
  // the note-input panel (a TfrNoteInput) whose settings are stored under
  // moduleName, its note events to ONPITCHREC.
  std::function<TControl*(TCvnFrame* page, TControl* parent, const std::string& moduleName)>
      CreateNoteInput;
};

extern TCvnServices CVNSERVICES;

// Writes the one "WARNING: " line of a step skipped for want of a service.
void CVNSERVICESMISSING(const std::string& service);
