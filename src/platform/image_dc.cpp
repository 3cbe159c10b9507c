/*
 * Ties an image, the painter that draws into it and a device context into one entry, with the
 * context's address as its key. Both create calls end in WrapImage, which fills the map that the
 * pixel and size queries search, so a handle that is not in it gets a fixed answer. An entry stays
 * until DeleteImageDc removes it.
 */
#include "platform/image_dc.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <map>
#include <memory>

#include "platform/window_internal.h"

namespace {

struct ImageDc {
    // Members are destroyed in reverse order, so the painter goes before the image it paints on.
    QImage image;
    QPainter painter;
    KsDcTag* pDc = nullptr;
};

std::map<HDC, std::unique_ptr<ImageDc>> g_imageDcs;

HDC WrapImage(QImage image) {
    if (image.isNull()) return nullptr;
    auto p = std::make_unique<ImageDc>();
    p->image = image.convertToFormat(QImage::Format_RGB32);
    // The painter keeps this image's address; moving the unique_ptr into the map later leaves the
    // image where it is.
    if (!p->painter.begin(&p->image)) return nullptr;
    p->pDc = CreatePaintDc(&p->painter);
    HDC hdc = p->pDc;
    g_imageDcs[hdc] = std::move(p);
    return hdc;
}

ImageDc* FindImageDc(HDC hdc) {
    auto it = g_imageDcs.find(hdc);
    return it == g_imageDcs.end() ? nullptr : it->second.get();
}

} // namespace

HDC CreateImageDc(int nWidth, int nHeight) {
    if (!PlatformHasDisplay() || nWidth <= 0 || nHeight <= 0) return nullptr;
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    return WrapImage(image);
}

HDC CreateWindowImageDc(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client) return nullptr;
    return WrapImage(w->client->grab().toImage());
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    ImageDc* p = FindImageDc(hdc);
    if (!p || !p->image.valid(x, y)) return 0xFFFFFFFF;
    QRgb c = p->image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

int GetImageWidth(HDC hdc) {
    ImageDc* p = FindImageDc(hdc);
    return p ? p->image.width() : 0;
}

int GetImageHeight(HDC hdc) {
    ImageDc* p = FindImageDc(hdc);
    return p ? p->image.height() : 0;
}

void DeleteImageDc(HDC hdc) {
    auto it = g_imageDcs.find(hdc);
    if (it == g_imageDcs.end()) return;
    it->second->painter.end();
    DestroyPaintDc(it->second->pDc);
    g_imageDcs.erase(it);
}
