#pragma once

// Interfaces between screens. Every screen calls its own implementations directly; these only
// name what a screen offers, so a screen overrides just the operations it has.

#include "TUModels/QuizRecords.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The cloud operations of the sign-in and upgrade screens. Each default does nothing: it sends
// no request and never calls its completion. A completion may be kept and called later, once
// the reply has been handled.
class LoginViewControllerProtocol
{
public:
    virtual ~LoginViewControllerProtocol() = default;

    // The cloud's reading of the upgrade-result register bytes.
    virtual void callApiVerifyUpgradeResult_Post(const QList<qint64>& foo, std::function<void(QString)> completion)
    {
        Q_UNUSED(foo);
        Q_UNUSED(completion);
    }
    // Sign-in; the completion receives the access token or "notoken".
    virtual void authenticate(const QString& email, const QString& password, std::function<void(QString)> completion)
    {
        Q_UNUSED(email);
        Q_UNUSED(password);
        Q_UNUSED(completion);
    }
    virtual void CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion) { Q_UNUSED(completion); }
    // The expected MD5 digest of the firmware file.
    virtual void CallApiVerifyMd5_Post(const QString& md5string, std::function<void(QString)> completion)
    {
        Q_UNUSED(md5string);
        Q_UNUSED(completion);
    }
    // The cloud's verification of the transmitter's hash reply.
    virtual void callApiVerifyHash_Post(const QList<qint64>& responseBytes, std::function<void(QString)> completion)
    {
        Q_UNUSED(responseBytes);
        Q_UNUSED(completion);
    }
    virtual void CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
                                           const QString& choiceselectionjson, bool continueGetApi,
                                           std::function<void(bool)> completion)
    {
        Q_UNUSED(quizid);
        Q_UNUSED(firmwareversion);
        Q_UNUSED(transmitterid);
        Q_UNUSED(choiceselectionjson);
        Q_UNUSED(continueGetApi);
        Q_UNUSED(completion);
    }
    virtual void callApiGetUserQuizTrackerNew(qint64 quizid, const QString& firmwareversion,
                                              const QString& transmitterid,
                                              std::function<void(QList<StructGetUserQuizTracker>)> completion)
    {
        Q_UNUSED(quizid);
        Q_UNUSED(firmwareversion);
        Q_UNUSED(transmitterid);
        Q_UNUSED(completion);
    }
    virtual void callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices,
                                   std::function<void(QString)> completion)
    {
        Q_UNUSED(newQuizChoices);
        Q_UNUSED(completion);
    }
};

// Hands received serial bytes (one number per byte) and the monotonic time in seconds of the
// last one to another screen. Conformers are QObjects, so holders keep them weakly.
class SerialPortDataRecievedDelegate
{
public:
    virtual ~SerialPortDataRecievedDelegate() = default;
    virtual void didRecievedData(const std::optional<QList<qint64>>& byteArray, double lastDataRecievedOn) = 0;
};
