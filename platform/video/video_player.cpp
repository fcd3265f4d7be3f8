/*
 * Plays one media file or network address through Qt Multimedia and shows its picture in a host
 * control. Open makes the player and its audio output, Place makes the video widget; they may come
 * in either order, since each connects the picture when the other half exists. State puts a
 * recorded failure before the backend's own status. The backend seeks in the background, so Seek
 * notes a target that PositionMs answers until the backend gets close. An installed factory takes
 * the place of this player.
 */
#include "platform/video/video_player.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPointer>
#include <QResizeEvent>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/gui_winctrls.h"

namespace platform {

TVideoPlayer::~TVideoPlayer() = default;

namespace {

// A seek counts as arrived once the backend's position is this close.
constexpr int64_t kSeekArrival = 120;

TVideoPlayerFactory& factory() {
  // Made on the first call, so a factory can be installed from another unit's static
  // initialisation whatever the order.
  static TVideoPlayerFactory f;
  return f;
}

// The picture as a control on its host: placed at the host's top left
// corner, anchored to all four edges so that a host that grows by some
// pixels grows the picture by as many (the model of TControl places it).
class TVideoPicture : public TControl {
public:
  explicit TVideoPicture(QWidget* frame) : frame_(frame) {}
  ~TVideoPicture() override {
    ReleaseWidgetTree();
    // The pointer reads null when Qt has already deleted the frame together with a parent widget;
    // the delete then does nothing.
    delete frame_.data();
  }
  QWidget* Widget() const override { return frame_.data(); }

private:
  QPointer<QWidget> frame_;
};

class TQtVideoPlayer final : public TVideoPlayer {
public:
  ~TQtVideoPlayer() override {
    if (player_) {
      // The player holds plain pointers to the audio output and the video widget, so it is
      // stopped, detached and destroyed before either of them goes.
      player_->stop();
      player_->setVideoOutput(nullptr);
    }
    player_.reset();
    audio_.reset();
    // The picture lives in the host's widget; it goes with this player.
    picture_.reset();
  }

  bool Available(std::string& reason) const override {
    if (!QCoreApplication::instance()) {
      reason = "no application object";
      return false;
    }
    // A throwaway player asks the backend, so the answer does not depend on an earlier Open. The
    // application object is checked first because Qt's players need one.
    QMediaPlayer probe;
    if (!probe.isAvailable()) {
      reason = "no multimedia backend";
      return false;
    }
    reason.clear();
    return true;
  }

  TVideoOpen Open(const std::string& nameOrUrl) override {
    failed_ = false;
    error_.clear();
    const QString name = QString::fromStdString(nameOrUrl);
    QUrl url;
    if (nameOrUrl.find("://") != std::string::npos)
      url = QUrl(name, QUrl::StrictMode);
    else if (!nameOrUrl.empty())
      url = QUrl::fromLocalFile(name);
    if (!url.isValid() || url.isEmpty()) return TVideoOpen::NoAddress;
    // Checked here so that a missing or unreadable file fails at once with its name, not later
    // through the backend's error signal.
    if (url.isLocalFile()) {
      const QFileInfo info(url.toLocalFile());
      if (!info.isFile() || !info.isReadable()) return fail("The file cannot be read: " + nameOrUrl);
    }
    std::string reason;
    if (!Available(reason)) return fail("Video playback is not available: " + reason);
    // On a second Open this assignment destroys the old player while its audio output still
    // exists; the next line then replaces the output.
    player_ = std::make_unique<QMediaPlayer>();
    audio_ = std::make_unique<QAudioOutput>();
    player_->setAudioOutput(audio_.get());
    if (video_) player_->setVideoOutput(video_.data());
    // Connected before setSource, so an error raised while the source is being set is caught as
    // well. The connection ends with the player, which this object owns.
    QObject::connect(player_.get(), &QMediaPlayer::errorOccurred,
                     [this](QMediaPlayer::Error, const QString& text) {
                       // The first text names the cause; later ones follow from it.
                       if (!failed_) error_ = text.toStdString();
                       failed_ = true;
                     });
    player_->setSource(url);
    return TVideoOpen::Started;
  }

  TVideoState State() const override {
    // Comes first because a failure inside Open may leave no player to ask.
    if (failed_) return TVideoState::Error;
    if (!player_) return TVideoState::None;
    switch (player_->mediaStatus()) {
      case QMediaPlayer::NoMedia: return TVideoState::None;
      case QMediaPlayer::LoadingMedia: return TVideoState::Loading;
      case QMediaPlayer::InvalidMedia: return TVideoState::Invalid;
      // Buffering, stalled and end of media all count as Loaded.
      default: return TVideoState::Loaded;
    }
  }

  std::string ErrorText() const override {
    if (error_.empty() && player_) return player_->errorString().toStdString();
    return error_;
  }

  int64_t DurationMs() const override { return player_ ? player_->duration() : 0; }

  int64_t PositionMs() const override {
    if (!player_) return 0;
    const int64_t at = player_->position();
    if (seekTarget_ >= 0) {
      // After Seek(5000) a backend at 4700 is 300 ms away, so 5000 is answered. At 4890 it is 110
      // ms away: the target is dropped and 4890 is answered, as are the backend's positions from
      // then on.
      if (std::llabs(at - seekTarget_) > kSeekArrival) return seekTarget_;
      seekTarget_ = -1;
    }
    return at;
  }

  void Play() override {
    if (player_) player_->play();
  }
  void Pause() override {
    if (player_) player_->pause();
  }
  bool Playing() const override {
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
  }

  void SetRate(double rate) override {
    if (player_) player_->setPlaybackRate(rate);
  }
  double Rate() const override { return player_ ? player_->playbackRate() : 0; }

  void Seek(int64_t ms) override {
    if (!player_) return;
    seekTarget_ = ms;
    player_->setPosition(ms);
  }

  void SetVolume(double volume) override {
    if (audio_) audio_->setVolume(static_cast<float>(volume));
  }
  double Volume() const override { return audio_ ? audio_->volume() : 0; }

  void Place(TWinControl* host, bool border) override {
    // The output is detached before the old picture is destroyed, as the player would keep a
    // pointer to the deleted widget. A null host, or one without a widget, leaves the player
    // without a picture.
    if (player_) player_->setVideoOutput(nullptr);
    picture_.reset();
    if (!host || !host->Widget()) return;
    // The frame carries the yellow border; the video widget fills it.
    frame_ = new QWidget;
    auto* layout = new QHBoxLayout(frame_);
    // With the border, a host of 320 by 240 leaves 314 by 234 for the video.
    const int edge = border ? 3 : 0;
    layout->setContentsMargins(edge, edge, edge, edge);
    if (border) {
      QPalette p = frame_->palette();
      p.setColor(QPalette::Window, Qt::yellow);
      frame_->setPalette(p);
      frame_->setAutoFillBackground(true);
    }
    video_ = new QVideoWidget(frame_);
    video_->setAspectRatioMode(Qt::KeepAspectRatio);
    layout->addWidget(video_);
    // A new picture starts unseen. The flag then stays up once a valid frame has come, even if an
    // invalid one follows.
    frameSeen_ = false;
    QObject::connect(video_->videoSink(), &QVideoSink::videoFrameChanged,
                     [this](const QVideoFrame& frame) { frameSeen_ = frameSeen_ || frame.isValid(); });
    // From here the picture owns the frame and deletes it.
    picture_ = std::make_unique<TVideoPicture>(frame_);
    picture_->SetAnchors(akLeft | akTop | akRight | akBottom);
    picture_->SetBounds(0, 0, host->Width(), host->Height());
    picture_->SetParent(host);
    if (player_) player_->setVideoOutput(video_.data());
  }

  void Show() override {
    if (picture_) picture_->SetVisible(true);
  }
  void Hide() override {
    if (picture_) picture_->SetVisible(false);
  }
  void Resize(int32_t width, int32_t height) override {
    if (picture_) picture_->SetBounds(0, 0, std::max(width, 0), std::max(height, 0));
  }
  int32_t Width() const override { return picture_ ? picture_->Width() : 0; }
  int32_t Height() const override { return picture_ ? picture_->Height() : 0; }
  bool ReadyForDisplay() const override { return frameSeen_; }

private:
  TVideoOpen fail(const std::string& reason) {
    failed_ = true;
    error_ = reason;
    return TVideoOpen::Failed;
  }

  std::unique_ptr<QMediaPlayer> player_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<TVideoPicture> picture_;
  // These two do not own their widgets; they turn null when the picture deletes the frame, which
  // is what Open tests.
  QPointer<QWidget> frame_;
  QPointer<QVideoWidget> video_;
  bool failed_ = false;
  bool frameSeen_ = false;
  std::string error_;
  // Negative means no seek is pending. Mutable because PositionMs clears it on arrival.
  mutable int64_t seekTarget_ = -1;
};

}  // namespace

void SETVIDEOPLAYERFACTORY(TVideoPlayerFactory f) { factory() = std::move(f); }

std::unique_ptr<TVideoPlayer> NEWVIDEOPLAYER() {
  // Looked up at each call, so changing the factory affects the players made afterwards and not
  // those already in use.
  if (factory()) return factory()();
  return std::make_unique<TQtVideoPlayer>();
}

}  // namespace platform
