/*
 * Decides where a profile keeps its lasting and temporary files, and turns free text into names
 * fit for a path. A root override wins over the standard locations; without one, the active
 * profile's name selects a folder below them. Both the override and the name come from the runtime
 * settings first, then from the environment. They are looked up again on every call, so runtime
 * overrides should be set before anything asks for a root.
 */
#include "settings/StoragePaths.h"

#include "platform/FileSystemException.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace StoragePaths {

namespace {

const QString defaultProfileName = QStringLiteral("default");
const QString productFolder = QStringLiteral("Talvo");
const QString profilesFolder = QStringLiteral("profiles");
const QString tempProfilesFolder = QStringLiteral("talvo-profiles");
const QString overrideTempFolder = QStringLiteral("temp");

// A function-local static is built on first use, so it is ready even when called during the
// start-up of other static objects.
std::optional<QString> &runtimeProfileName()
{
    static std::optional<QString> value;
    return value;
}

std::optional<QString> &runtimeProfileRoot()
{
    static std::optional<QString> value;
    return value;
}

// Blank text becomes an empty string, not nothing; the readers below treat both as unset.
std::optional<QString> trimmedOrNone(const std::optional<QString> &value)
{
    if (!value) {
        return std::nullopt;
    }
    return value->trimmed();
}

bool isForbiddenInFileName(QChar c)
{
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

// The roots hold plain messages, private keys, the saved login and decrypted media: only this user
// may enter them, and a root found open to others is closed again.
QString ensureDirectory(const QString &path)
{
    PrivateFile::ensureDirectory(path);
    return path;
}

// The user id in the name gives each user of a shared temporary directory a separate folder: for
// id 1000 it ends in "-1000".
QString tempProfilesPath()
{
#ifdef Q_OS_UNIX
    return QDir(QDir::tempPath()).filePath(tempProfilesFolder + QLatin1Char('-') + QString::number(::geteuid()));
#else
    return QDir(QDir::tempPath()).filePath(tempProfilesFolder);
#endif
}

QString allProfilesDataPath()
{
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return support.isEmpty() ? QString() : QDir(support).filePath(productFolder);
}

#ifdef Q_OS_UNIX
// The system temporary directory is shared by every user of the machine, and the profile's temporary
// root later holds decrypted media and the recovery kit: keep it in a directory only this user can enter,
// and refuse one that another user made first (or a link placed there in its stead).
QString privateTempProfilesDirectory()
{
    const QString path = tempProfilesPath();
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no error yet, since it is normally left from an earlier run; the checks
    // below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        throw FileSystemException(
            QStringLiteral("Cannot create directory: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    }
    struct stat info
    {};
    // lstat examines a link itself, where stat would follow it and report on its target.
    if (::lstat(native.constData(), &info) != 0) {
        throw FileSystemException(
            QStringLiteral("Cannot inspect directory: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw FileSystemException(QStringLiteral("Temporary profile location is not a directory"), path);
    }
    if (info.st_uid != ::geteuid()) {
        throw FileSystemException(QStringLiteral("Temporary profile directory belongs to another user"), path);
    }
    // 077 selects the rights of group and others: 0755 leaves 055 and is tightened, 0700 leaves 0
    // and skips the chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        throw FileSystemException(
            QStringLiteral("Cannot restrict directory: ") + QString::fromLocal8Bit(std::strerror(errno)), path);
    }
    return path;
}
#else
QString privateTempProfilesDirectory()
{
    return tempProfilesPath();
}
#endif

// Windows reserves these names with any extension too, so "con.txt" matches while "console" does
// not.
bool isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    return reserved.match(name).hasMatch();
}

} // namespace

void setRuntimeDesktopProfileOverrides(const std::optional<QString> &profileName,
                                       const std::optional<QString> &profileRoot)
{
    runtimeProfileName() = trimmedOrNone(profileName);
    runtimeProfileRoot() = trimmedOrNone(profileRoot);
}

QString activeProfileName()
{
    QString name = runtimeProfileName().value_or(QString());
    if (name.isEmpty()) {
        name = qEnvironmentVariable("TALVO_PROFILE").trimmed();
    }
    if (name.isEmpty()) {
        return defaultProfileName;
    }
    // Replaces characters instead of refusing the name: "work/home" becomes "work_home", so a
    // separator cannot add a folder level.
    for (QChar &c : name) {
        if (isForbiddenInFileName(c)) {
            c = u'_';
        }
    }
    return name;
}

// The override is used as the data root itself, without a profile folder below it, so the active
// profile's name then has no effect.
std::optional<QString> desktopProfileRootOverride()
{
    if (runtimeProfileRoot() && !runtimeProfileRoot()->isEmpty()) {
        return runtimeProfileRoot();
    }
    const QString fromEnvironment = qEnvironmentVariable("TALVO_PROFILE_ROOT").trimmed();
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return std::nullopt;
}

QCoro::Task<QString> appDataRootDirectory()
{
    if (const auto root = desktopProfileRootOverride()) {
        co_return ensureDirectory(*root);
    }
    const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (support.isEmpty()) {
        throw FileSystemException(QStringLiteral("No per-user application data directory"), support);
    }
    co_return ensureDirectory(QDir(support).filePath(productFolder + QLatin1Char('/') + profilesFolder
                                                     + QLatin1Char('/') + activeProfileName()));
}

QCoro::Task<QString> appTempRootDirectory()
{
    if (const auto root = desktopProfileRootOverride()) {
        co_return ensureDirectory(QDir(*root).filePath(overrideTempFolder));
    }
    // The shared parent is created and checked first; only then is the profile's folder made
    // inside it.
    co_return ensureDirectory(QDir(privateTempProfilesDirectory()).filePath(activeProfileName()));
}

// Lists the folders without creating or checking them. The standard ones are the parents of all
// profiles, and an override's temporary folder is covered because it lies inside the override.
QStringList programFolders()
{
    QStringList folders;
    if (const auto root = desktopProfileRootOverride()) {
        folders.append(*root);
    }
    if (const QString data = allProfilesDataPath(); !data.isEmpty()) {
        folders.append(data);
    }
    folders.append(tempProfilesPath());
    return folders;
}

// Encodes instead of replacing, so different trimmed texts stay different: "a/b" becomes "a%2Fb",
// and a percent sign itself becomes "%25".
QString safeStoragePathSegment(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("item");
    }
    // The characters a URI component keeps unescaped: letters, digits and -_.!~*'()
    const QString encoded = QString::fromLatin1(trimmed.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
    // Dots pass through the encoding unchanged, and these two names would mean the current or
    // parent folder; ".." becomes "%2E%2E".
    if (encoded == QLatin1String(".") || encoded == QLatin1String("..")) {
        return QString(encoded).replace(u'.', QStringLiteral("%2E"));
    }
    return encoded;
}

// Reduces a name to its last path part and makes it valid on Windows as well. The fallback is
// returned as given, so it must already be a valid file name.
QString safePlatformFileName(const QString &name, const QString &fallback)
{
    QString result = name.trimmed();
    if (result.isEmpty()) {
        return fallback;
    }
    auto isSeparator = [](QChar c) { return c == u'/' || c == u'\\'; };
    // Trailing separators go first, or the search below would find nothing after the last one:
    // "photos/pic.png/" gives "pic.png".
    while (!result.isEmpty() && isSeparator(result.back())) {
        result.chop(1);
    }
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (isSeparator(result[i])) {
            result = result.mid(i + 1);
            break;
        }
    }
    for (QChar &c : result) {
        if (isForbiddenInFileName(c)) {
            c = u'_';
        }
    }
    // Windows drops dots and spaces at the end of a name, so the file would get another name than
    // the one returned here. A name such as ".." ends up empty and takes the fallback.
    while (!result.isEmpty() && (result.back() == u' ' || result.back() == u'.')) {
        result.chop(1);
    }
    if (result.isEmpty()) {
        return fallback;
    }
    // Comes after the trimming, which can uncover a reserved name: "con ." is cut to "con" and
    // becomes "_con".
    if (isReservedDeviceName(result)) {
        result.prepend(u'_');
    }
    return result;
}

} // namespace StoragePaths
