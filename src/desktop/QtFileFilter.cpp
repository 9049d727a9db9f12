#include "desktop/QtFileFilter.h"

#include <QRegularExpression>
#include <QStringList>

#include "desktop/QtText.h"

namespace tarn {

QString QtFileFilter::FromCore(const std::string& sFilter) {
    const QStringList parts = QtText::FromCore(sFilter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            QString trimmed = pattern.trimmed();
            if (trimmed == "*.*") trimmed = "*";
            for (const QString& variant : {trimmed, trimmed.toLower(), trimmed.toUpper()})
                if (!patterns.contains(variant)) patterns.append(variant);
        }
        // The description's own "(...)" is replaced, as Qt reads the patterns from it.
        QString description = parts[i].trimmed();
        description.remove(QRegularExpression("\\s*\\([^()]*\\)$"));
        filters.append(description + " (" + patterns.join(' ') + ")");
    }
    return filters.join(";;");
}

}  // namespace tarn
