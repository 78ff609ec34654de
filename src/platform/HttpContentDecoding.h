#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The body of an answer whose request named its own "Accept-Encoding": Qt leaves such a body
// as it came, so the session undoes the content coding here. Only the codings the app asks
// for are read; anything else, a damaged stream or one that would grow past kMaxDecodedBytes
// gives none and *why.
namespace HttpContentDecoding {

constexpr qsizetype kMaxDecodedBytes = 64 * 1024 * 1024;

// contentEncoding is the answer's "Content-Encoding" value; empty or "identity" keeps the body.
std::optional<QByteArray> decode(const QByteArray& contentEncoding, const QByteArray& body, QString* why);

} // namespace HttpContentDecoding
