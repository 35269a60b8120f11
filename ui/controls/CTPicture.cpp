#include "ui/controls/CTPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include "ui/controls/SkinImage.h"

CTPicture::CTPicture(QWidget* parent) : QWidget(parent) {
    m_animation.setSingleShot(true);
    connect(&m_animation, &QTimer::timeout, this, &CTPicture::NextFrame);
}

CTPicture::~CTPicture() { StopAnimation(); }

bool CTPicture::LoadPictureFile(const QString& path) {
    return LoadPictureFile(path, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}

bool CTPicture::LoadPictureFile(const QString& path, qreal screenRatio) {
    StopAnimation();
    m_movie.reset();
    m_gifDevice.close();
    m_still = QImage();
    m_bGif = false;
    m_frameRatio = 1.0;
    m_frame = 0;

    // No picture named (a skin without this picture, or no skin at all): nothing to open.
    if (path.isEmpty()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    if (data.startsWith("GIF")) {
        // An animation, too, may have a twin drawn at twice the size for a scaled screen.
        const QString twin = SkinFileFor(path, screenRatio);
        QFile twinFile(twin);
        const bool sharper = twin != path && twinFile.open(QIODevice::ReadOnly);
        m_gifData = sharper ? twinFile.readAll() : data;
        m_frameRatio = sharper ? 2.0 : 1.0;
        m_gifDevice.setBuffer(&m_gifData);
        m_gifDevice.open(QIODevice::ReadOnly);
        auto movie = std::make_unique<QMovie>(&m_gifDevice, QByteArray("gif"));
        movie->setCacheMode(QMovie::CacheAll);
        if (!movie->isValid() || !movie->jumpToFrame(0)) return false;
        m_size = (QSizeF(movie->currentImage().size()) / m_frameRatio).toSize();
        m_movie = std::move(movie);
        m_bGif = true;
    } else {
        // A still picture may have a sharper twin for a scaled screen.
        m_still = LoadSkinImage(path);
        if (m_still.isNull() && !m_still.loadFromData(data)) return false;
        m_size = m_still.deviceIndependentSize().toSize();
    }
    resize(m_size);
    m_bkColor = palette().color(QPalette::Button);
    const qreal ratio = m_bGif ? m_frameRatio : m_still.devicePixelRatio();
    m_surface = QImage(m_size * ratio, QImage::Format_ARGB32_Premultiplied);
    m_surface.setDevicePixelRatio(ratio);
    m_surface.fill(m_bkColor);
    updateGeometry();
    return true;
}

QImage CTPicture::Frame() const {
    QImage frame = m_movie->currentImage();
    frame.setDevicePixelRatio(m_frameRatio);
    return frame;
}

int CTPicture::FrameCount() const {
    return m_movie ? m_movie->frameCount() : (m_still.isNull() ? 0 : 1);
}

bool CTPicture::DrawPicture() {
    if (m_bGif && m_movie && FrameCount() > 1) {
        StopAnimation();
        m_frame = 0;
        ShowFrame();
        return false;
    }
    if (m_surface.isNull()) return false;
    QPainter painter(&m_surface);
    if (m_bGif && m_movie) {
        painter.drawImage(0, 0, Frame());
    } else if (!m_still.isNull()) {
        painter.drawImage(QRect(QPoint(0, 0), m_size), m_still);
    } else {
        return false;
    }
    update();
    return true;
}

void CTPicture::ShowFrame() {
    if (!m_movie || !m_movie->jumpToFrame(m_frame)) return;
    // QMovie reports the delay of the frame it moved to, in milliseconds.
    m_frameDelay = m_movie->nextFrameDelay() / 10;
    {
        // The reader hands over whole composed frames (disposal already applied), so each one
        // replaces the surface over the background colour.
        QPainter painter(&m_surface);
        painter.fillRect(QRect(QPoint(0, 0), m_size), m_bkColor);
        painter.drawImage(0, 0, Frame());
    }
    update();
    m_animation.start(FrameIntervalMs(m_frameDelay));
}

void CTPicture::NextFrame() {
    const int count = FrameCount();
    if (count <= 0) return;
    m_frame = (m_frame + 1) % count;
    ShowFrame();
}

int CTPicture::CurrentFrameInterval() const { return FrameIntervalMs(m_frameDelay); }

void CTPicture::StopAnimation() { m_animation.stop(); }

void CTPicture::paintEvent(QPaintEvent*) {
    if (m_surface.isNull()) return;
    QPainter painter(this);
    if (m_bStretch)
        painter.drawImage(rect(), m_surface);
    else
        painter.drawImage(0, 0, m_surface);
}
