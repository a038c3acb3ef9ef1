"""Writes a zip again so that a build repeats it byte for byte: every entry
in the order given, dated the release day, its permissions kept, and no
extra fields (the time stamps and owner that the packing leaves in them
differ from one build to the next).

    python3 normalize_zip.py ZIP "YYYY-MM-DD HH:MM:SS"
"""
import sys
import zipfile

path, date = sys.argv[1], sys.argv[2]
when = tuple(int(p) for p in date.replace("-", " ").replace(":", " ").split()[:6])
with zipfile.ZipFile(path) as source:
    entries = [(info, source.read(info)) for info in source.infolist()]
with zipfile.ZipFile(path, "w") as out:
    for info, data in entries:
        entry = zipfile.ZipInfo(info.filename, when)
        entry.create_system = 3  # Unix: the permissions below mean what they say
        entry.external_attr = info.external_attr
        entry.compress_type = zipfile.ZIP_STORED if info.is_dir() else zipfile.ZIP_DEFLATED
        out.writestr(entry, data, compresslevel=9)
