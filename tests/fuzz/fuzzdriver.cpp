// Runs a fuzz target over files, as libFuzzer runs it over its corpus, for
// builds without libFuzzer (the ordinary g++ build, where CTest runs every
// target over its seed corpus). Arguments are files or folders (every file
// below a folder, in name order); those starting with "-" are libFuzzer's
// options and are skipped. A crash or a failed check aborts the process, so
// the input that caused it is the last one printed.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);

    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QFileInfo info(argument);
        if (info.isDir()) {
            QStringList found;
            QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                found << it.next();
            found.sort();
            inputs << found;
        } else if (info.isFile()) {
            inputs << argument;
        } else {
            std::fprintf(stderr, "fuzzdriver: no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "fuzzdriver: no inputs (name files or folders)\n");
        return 2;
    }
    for (const QString &input : qAsConst(inputs)) {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fuzzdriver: cannot read %s\n", qPrintable(input));
            return 2;
        }
        const QByteArray bytes = file.readAll();
        std::fprintf(stderr, "fuzzdriver: %s (%d bytes)\n", qPrintable(input), int(bytes.size()));
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    std::fprintf(stderr, "fuzzdriver: %d inputs, no failure\n", int(inputs.size()));
    return 0;
}
