#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Real mail servers on loopback for the tests, each in its own temporary
// folder, stopped when the object goes. missing() is empty when the server
// can run here, otherwise why not (for QSKIP); start() waits until it
// accepts connections, or says in `why` what went wrong.

quint16 freeLoopbackPort();
// A loopback address of this process's own (127.x.y.z, never 127.0.0.1 nor
// 127.0.0.2) where 465, 587 and 995 are free; the certificates include it.
QString ownLoopbackAddress();
// Another mail reader at work on the same IMAP account (Python's imaplib, as
// anna with "pass word"), between two of ours; false when its script failed.
bool otherImapReader(quint16 port, const QString& script);

// A test authority and server certificates made with openssl: "good" for
// 127.0.0.1 and 127.0.0.2, "wrongname" for another name, "unknownca" from an
// authority nobody trusts, "names" for autoconfig.example.test and
// example.test. pem(name) and key(name) give their files.
class TestCertificates {
public:
    bool make(QString* why);
    QString pem(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".pem")); }
    QString key(const QString& name) const { return m_dir.filePath(name + QStringLiteral(".key")); }

private:
    QTemporaryDir m_dir;
};

// aiosmtpd storing every message. Mode "plain"; "refuse": every message
// refused after its data; "starttls": STARTTLS and a
// login (anna / pass word) required; "implicit": TLS from the first byte and
// a login required. The certificate is `certName` of `certs`; port 0: any
// free one on 127.0.0.1, else that port on ownLoopbackAddress().
class SmtpTestServer {
public:
    struct Received {
        QByteArray helo;
        QByteArray mailFrom;
        QByteArrayList rcptTos;
        QByteArray content;  // the message data as it arrived, dot-stuffing undone
    };

    ~SmtpTestServer();
    static QString missing();
    bool start(QString* why, const QString& mode = QStringLiteral("plain"), const TestCertificates* certs = nullptr,
               const QString& certName = QStringLiteral("good"), quint16 port = 0);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    // Up to `timeoutMs` until at least `count` messages are stored; all so far.
    QList<Received> waitForMessages(int count, int timeoutMs = 10000) const;
    QByteArrayList logins() const;  // "PLAIN anna" for each login tried

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_host;
    quint16 m_port = 0;
};

// dovecot serving one maildir over POP3 (and IMAP) on 127.0.0.1 and host(), both on
// port(); with certificates it requires TLS (STLS on port(), TLS from the
// first byte on host():995), without it speaks in clear. A connection to
// 127.0.0.1 counts as secured for dovecot, one to host() does not.
class Pop3TestServer {
public:
    Pop3TestServer(const QString& user, const QString& password);
    ~Pop3TestServer();
    static QString missing();
    bool start(QString* why, const TestCertificates* certs = nullptr);
    // Served in the order added, before or after start.
    bool addMessage(const QByteArray& text, QString* why = nullptr);
    // Deletes the `n`th message added (from 1), as another mail reader would.
    bool dropMessage(int n);
    quint16 port() const { return m_port; }
    QString host() const { return m_host; }
    quint16 tlsPort() const { return m_tlsPort; }
    // What IMAP says it can do after the login, in place of dovecot's own
    // list ("IMAP4rev1": no MOVE, no UIDPLUS); before start.
    void setImapCapability(const QString& capability) { m_imapCapability = capability; }
    // More of dovecot's configuration (a namespace's special-use folders); before start.
    void setExtraConfig(const QString& text) { m_extraConfig = text; }
    // Logins checked by an OAuth2 server's token introspection (OAuthTestServer)
    // in place of the password, by these mechanisms ("xoauth2 oauthbearer");
    // the tokens must carry `scope`. Before start.
    void checkTokensAt(const QString& introspectionUrl, const QString& mechanisms, const QString& scope);
    // IMAP in clear on 127.0.0.1; 0 without dovecot-imapd.
    quint16 imapPort() const { return m_imapPort; }
    // The user's maildir, for what only another mail reader would do there.
    QString maildir() const { return m_dir.filePath(QStringLiteral("home/%1/Maildir").arg(m_user)); }

private:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    bool prepareMaildir(QString* why);

    QTemporaryDir m_dir;
    QString m_user;
    QString m_password;
    bool m_prepared = false;
    bool m_running = false;
    QString m_host;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    quint16 m_imapPort = 0;
    QString m_imapCapability;
    QString m_extraConfig;
    QString m_passdb;
    int m_added = 0;
};

// An OAuth2 authorization server (tests/support/oauth_server.py, on Authlib
// and Flask) on 127.0.0.1: the login form takes anna / "pass word", the
// public client is "tessaly-test", dovecot introspects as "dovecot".
class OAuthTestServer {
public:
    ~OAuthTestServer();
    static QString missing();
    bool start(QString* why);
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QString introspectionUrl() const
    {
        return QStringLiteral("http://dovecot:dovecot-secret@127.0.0.1:%1/introspect").arg(m_port);
    }
    // Posts the form fields to /test/<what>: "revoke" (user=anna; what=access
    // ends the access tokens alone), "steer" (expires_in=N, hang=1, garbage=1).
    bool steer(const QString& what, const QString& form) const;
    QByteArrayList grants() const;  // "authorization_code anna mail" for each grant used

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
