#!/usr/bin/python3
"""Writes the seeds of zip_archive_fuzz into fuzz/corpus/zip_archive_fuzz: small archives of the
same three parts from python3's zipfile (stored, deflated, with a comment, Zip64, streamed with
data descriptors) and Info-ZIP's zip (Zip64, encrypted). Run from the repository's root."""
import os
import subprocess
import tempfile
import zipfile

out = 'fuzz/corpus/zip_archive_fuzz'
os.makedirs(out, exist_ok=True)
PARTS = [('a.txt', b'first part\n'), ('empty', b''), ('dir/b.xml', b'<b>' + b'x,y;' * 200 + b'</b>')]


def python_zip(name, method, comment=b''):
    with zipfile.ZipFile(os.path.join(out, name), 'w', method) as z:
        for part, data in PARTS:
            z.writestr(part, data)
        z.comment = comment


python_zip('stored.zip', zipfile.ZIP_STORED)
python_zip('deflated.zip', zipfile.ZIP_DEFLATED)
python_zip('comment.zip', zipfile.ZIP_DEFLATED, b'PK\x05\x06 a comment')

# Lowered limits make zipfile write every Zip64 record for small parts.
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = 10, 2
with zipfile.ZipFile(os.path.join(out, 'zip64.zip'), 'w', zipfile.ZIP_DEFLATED) as z:
    for part, data in PARTS:
        with z.open(part, 'w', force_zip64=True) as f:
            f.write(data)
zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = (1 << 31) - 1, 0xFFFF


class Unseekable:
    """An output that cannot seek, as a pipe: zipfile then writes data descriptors."""

    def __init__(self):
        self.bytes = b''

    def write(self, data):
        self.bytes += data
        return len(data)

    def flush(self):
        pass

    def tell(self):
        return len(self.bytes)


stream = Unseekable()
with zipfile.ZipFile(stream, 'w', zipfile.ZIP_DEFLATED) as z:
    for part, data in PARTS:
        z.writestr(part, data)
with open(os.path.join(out, 'streamed.zip'), 'wb') as f:
    f.write(stream.bytes)

with tempfile.TemporaryDirectory() as source:
    for part, data in PARTS:
        os.makedirs(os.path.dirname(os.path.join(source, part)), exist_ok=True)
        with open(os.path.join(source, part), 'wb') as f:
            f.write(data)
    names = [part for part, _ in PARTS]
    for name, options in [('info-zip64.zip', ['-fz']), ('encrypted.zip', ['-P', 'secret'])]:
        subprocess.run(['zip', '-q', '-X', *options, os.path.abspath(os.path.join(out, name)),
                        *names], cwd=source, check=True)
