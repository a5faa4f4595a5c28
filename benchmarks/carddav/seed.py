# Writes a book of N cards into a CardDAV server's storage, one file per
# card, as Radicale and Xandikos keep them; for Xandikos also commits them to
# the book's git repository (through dulwich, which Xandikos itself uses).
import os
import sys

server, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
for i in range(count):
    with open(os.path.join(folder, "card-%d.vcf" % i), "w", newline="") as card:
        card.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:uid-%d\r\nFN:Person %d\r\n"
                   "N:%d;Person;;;\r\nEMAIL:person%d@example.org\r\nTEL:+49 30 %07d\r\n"
                   "END:VCARD\r\n" % (i, i, i, i, i))
if server == "radicale":
    with open(os.path.join(folder, ".Radicale.props"), "w") as props:
        props.write('{"D:displayname": "Bench", "tag": "VADDRESSBOOK"}')
else:
    with open(os.path.join(folder, ".xandikos"), "w") as config:
        config.write("[DEFAULT]\ntype = addressbook\ndisplayname = Bench\n")
    from dulwich.repo import Repo
    repo = Repo.init(folder)
    repo.stage(sorted(n.encode() for n in os.listdir(folder) if n != ".git"))
    repo.do_commit(b"seed", committer=b"Amity benchmarks <bench@localhost>")
