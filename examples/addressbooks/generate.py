#!/usr/bin/env python3
"""Generates the sample address books "personal" and "work".

Every run with the same seed writes the same files, byte for byte, so the
generated .vcf files are committed next to this script. Only the Python
standard library is used.

The books overlap the way real ones do: many people are in both (with their
private details in one and their work details in the other), a few of them
under names that differ only in letter case, and some cards carry a small
embedded photo. A mail-client export (personal/imported.vcf) holds the same
people once more, written the ways people write them (without accents,
"Family, Given", only the e-mail address, the number in another format, an
initial, a nickname, a typo), and some other people who only look alike (the
same name, or a family member sharing a home phone). The cards come in the shapes found in the wild: vCard 3.0
exports with many cards per file, vCard 2.1 phone exports with
QUOTED-PRINTABLE text, vCard 4.0 with data: URI photos, and single-card files.

    ./generate.py            rewrite personal/ and work/ next to this script
    ./generate.py --check    exit 1 if the committed files differ from a fresh run
    ./generate.py --out DIR  write into DIR instead
"""

import argparse
import base64
import filecmp
import os
import random
import struct
import sys
import tempfile
import uuid
import zlib

SEED = 20261222

FIRST_NAMES = [
    "Anna", "Ben", "Carla", "David", "Elena", "Felix", "Greta", "Hannah", "Ivan", "Julia",
    "Karim", "Lena", "Marco", "Nora", "Oscar", "Paula", "Quentin", "Rosa", "Samuel", "Tara",
    "Ulrich", "Vera", "William", "Xenia", "Yusuf", "Zoë", "Amélie", "Björn", "Chloé", "Dörte",
    "Émile", "François", "Gökhan", "Håkon", "Inés", "Jürgen", "Kaito", "Łukasz", "Maëlle", "Nuño",
    "Olga", "Priya", "Rafael", "Siobhán", "Thảo", "Uwe", "Valentina", "Wei", "Yara", "Zainab",
    "Aisha", "Bruno", "Camille", "Dmitri", "Esther", "Farah", "Gustavo", "Helga", "Isabel", "Jonas",
    "Kofi", "Lucía", "Mateo", "Nadia", "Omar", "Pia", "Ravi", "Sofia", "Tomás", "Ingrid",
]

LAST_NAMES = [
    "Schmidt", "Müller", "Garcia", "Rossi", "Nowak", "Dubois", "Johansson", "Kowalski", "Silva", "Novak",
    "Okafor", "Tanaka", "Nguyen", "Haddad", "Fischer", "Weber", "Moreau", "Romero", "Larsen", "Ivanova",
    "Papadopoulos", "Yilmaz", "Kumar", "Chen", "Wang", "O'Brien", "Murphy", "Andersson", "Costa", "Bauer",
    "Lefèvre", "Jiménez", "Sørensen", "Horváth", "Popescu", "Brennan", "Achterberg", "Hoffmann", "Ferreira", "Mendes",
    "Rahman", "Kaya", "Santos", "Lindqvist", "Bianchi", "Kovačević", "Schäfer", "Zimmermann", "Almeida", "Cohen",
]

# Surnames whose capitalisation people (and phones) get wrong.
CASE_PRONE_LAST_NAMES = ["de la Cruz", "van der Berg", "McDonald", "von Essen", "DiMaggio", "le Goff", "MacLeod", "d'Amico"]

COMPANIES = [
    ("Northwind Traders", "northwind.example"),
    ("Globex Industries", "globex.example"),
    ("Initech", "initech.example"),
    ("Umbrella Logistics", "umbrella-logistics.example"),
    ("Stark & Söhne GmbH", "stark-soehne.example"),
    ("Acme Research", "acme-research.example"),
]

TITLES = [
    "Software Engineer", "Product Manager", "Account Executive", "Head of Finance", "Designer",
    "Support Lead", "Data Analyst", "Office Manager", "CTO", "Sales Director", "Intern",
]

CITIES = [
    ("Berlin", "", "10115", "Germany", "Unter den Linden"),
    ("München", "Bayern", "80331", "Germany", "Marienplatz"),
    ("Lyon", "", "69002", "France", "Rue de la République"),
    ("Springfield", "IL", "62701", "USA", "Main Street"),
    ("Toronto", "ON", "M5H 2N2", "Canada", "Queen Street West"),
    ("Kraków", "", "31-042", "Poland", "Rynek Główny"),
    ("Sevilla", "Andalucía", "41004", "Spain", "Calle Sierpes"),
    ("Göteborg", "", "411 38", "Sweden", "Kungsportsavenyen"),
]

PERSONAL_GROUPS = ["Friends", "Family", "Football Club", "Neighbours", "Choir", "School Parents"]
WORK_GROUPS = ["Colleagues", "Clients", "Suppliers", "Board"]
NICKNAMES = ["Bibi", "Jojo", "Doc", "Sunny", "Kiki", "Boss", "Tiger", "Mimi"]
NOTES = [
    "Met at the summer party.",
    "Prefers calls after 6 pm.",
    "Allergic to nuts; remember for dinners.",
    "Owes me a book: \"The Left Hand of Darkness\".",
    "Birthday gift ideas: plants, tea, jigsaw puzzles.",
    "Speaks German, French; learning Japanese.",
    "Two kids, Mia and Leo.\nDog called Pepper.",
]


class Person:
    """One human being, who may appear in either book or in both."""

    def __init__(self, rng, first, last):
        self.first = first
        self.last = last
        self.uid_personal = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        self.uid_work = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        self.mobile = "+1-%03d-555-01%02d" % (rng.randint(201, 989), rng.randint(0, 99))
        self.home_phone = "+49 30 %07d" % rng.randint(1000000, 9999999) if rng.random() < 0.4 else None
        self.private_email = "%s.%s@%s" % (ascii_slug(first), ascii_slug(last),
                                           rng.choice(["example.org", "example.net", "example.com"]))
        self.company, domain = rng.choice(COMPANIES)
        self.work_email = "%s.%s@%s" % (ascii_slug(first)[0], ascii_slug(last), domain)
        self.work_phone = "+1-%03d-555-01%02d" % (rng.randint(201, 989), rng.randint(0, 99))
        self.title = rng.choice(TITLES)
        self.city = rng.choice(CITIES)
        self.house = rng.randint(1, 180)
        self.birthday = "%04d-%02d-%02d" % (rng.randint(1948, 2005), rng.randint(1, 12), rng.randint(1, 28))
        self.has_birthday = rng.random() < 0.45
        self.nickname = rng.choice(NICKNAMES) if rng.random() < 0.12 else None
        self.note = rng.choice(NOTES) if rng.random() < 0.2 else None
        self.personal_groups = sorted(rng.sample(PERSONAL_GROUPS, rng.randint(0, 2)))
        self.work_groups = sorted(rng.sample(WORK_GROUPS, rng.randint(1, 2)))
        self.photo_colour = (rng.randint(40, 200), rng.randint(40, 200), rng.randint(40, 200))
        self.photo_personal = rng.random() < 0.18
        self.photo_work = rng.random() < 0.2

    @property
    def name(self):
        return "%s %s" % (self.first, self.last)


def ascii_slug(text):
    replacements = {
        "ä": "ae", "ö": "oe", "ü": "ue", "ß": "ss", "é": "e", "è": "e", "ë": "e", "á": "a", "à": "a",
        "å": "a", "ç": "c", "ñ": "n", "í": "i", "ó": "o", "ø": "o", "ł": "l", "č": "c", "ğ": "g",
        "ả": "a", "ã": "a", "ú": "u", "'": "", " ": "", "&": "",
    }
    out = []
    for c in text.lower():
        out.append(replacements.get(c, c))
    return "".join(c for c in "".join(out) if c.isascii() and c.isalnum())


def png_avatar(colour, size=48):
    """A small PNG: a coloured square with a pale head and shoulders."""
    r, g, b = colour
    pale = (min(255, r + 90), min(255, g + 90), min(255, b + 90))
    rows = []
    for y in range(size):
        row = bytearray([0])  # filter type 0
        for x in range(size):
            head = (x - size / 2) ** 2 + (y - size * 0.38) ** 2 <= (size * 0.2) ** 2
            shoulders = y > size * 0.66 and (x - size / 2) ** 2 + (y - size * 1.05) ** 2 <= (size * 0.42) ** 2
            row += bytes(pale if head or shoulders else (r, g, b))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def escape(text):
    return (text.replace("\\", "\\\\").replace(",", "\\,").replace(";", "\\;").replace("\n", "\\n"))


def fold(line):
    """Folds a content line at 75 octets without splitting a UTF-8 sequence."""
    data = line.encode("utf-8")
    out = bytearray()
    length = 0
    i = 0
    while i < len(data):
        j = i + 1
        while j < len(data) and (data[j] & 0xC0) == 0x80:
            j += 1
        if length + (j - i) > 75 and length > 1:
            out += b"\r\n "
            length = 1
        out += data[i:j]
        length += j - i
        i = j
    return bytes(out) + b"\r\n"


def quoted_printable(text, head_length):
    """vCard 2.1 QUOTED-PRINTABLE with soft line breaks."""
    out = bytearray()
    length = head_length
    for byte in text.replace("\n", "\r\n").encode("utf-8"):
        piece = b"=%02X" % byte if byte == 0x3D or byte < 0x20 or byte > 0x7E else bytes([byte])
        if length + len(piece) > 75:
            out += b"=\r\n"
            length = 0
        out += piece
        length += len(piece)
    return bytes(out)


def line21(name, value, params=""):
    """A vCard 2.1 line; text that is not plain ASCII goes quoted-printable."""
    head = name + params
    if value.isascii() and "\n" not in value:
        return fold(head + ":" + value)
    head += ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
    return head.encode("ascii") + quoted_printable(value, len(head)) + b"\r\n"


def card30(person, book, rng, with_uid=True):
    lines = [b"BEGIN:VCARD\r\n", b"VERSION:3.0\r\n"]
    if with_uid:
        lines.append(fold("UID:" + (person.uid_personal if book == "personal" else person.uid_work)))
    lines.append(fold("FN:" + escape(person.name)))
    lines.append(fold("N:%s;%s;;;" % (escape(person.last), escape(person.first))))
    if person.nickname:
        lines.append(fold("NICKNAME:" + escape(person.nickname)))
    if book == "personal":
        lines.append(fold("EMAIL;TYPE=INTERNET,HOME,PREF:" + person.private_email))
        lines.append(fold("TEL;TYPE=CELL,VOICE:" + person.mobile))
        if person.home_phone:
            lines.append(fold("TEL;TYPE=HOME,VOICE:" + person.home_phone))
        city, region, code, country, street = person.city
        lines.append(fold("ADR;TYPE=HOME:;;%s %d;%s;%s;%s;%s" % (escape(street), person.house, escape(city),
                                                                escape(region), escape(code), escape(country))))
        if person.personal_groups:
            lines.append(fold("CATEGORIES:" + ",".join(escape(g) for g in person.personal_groups)))
    else:
        lines.append(fold("ORG:" + escape(person.company)))
        lines.append(fold("TITLE:" + escape(person.title)))
        lines.append(fold("EMAIL;TYPE=INTERNET,WORK:" + person.work_email))
        lines.append(fold("TEL;TYPE=WORK,VOICE:" + person.work_phone))
        lines.append(fold("CATEGORIES:" + ",".join(escape(g) for g in person.work_groups)))
    if person.has_birthday and book == "personal":
        lines.append(fold("BDAY:" + person.birthday))
    if person.note and book == "personal":
        lines.append(fold("NOTE:" + escape(person.note)))
    if (person.photo_personal if book == "personal" else person.photo_work):
        photo = base64.b64encode(png_avatar(person.photo_colour)).decode("ascii")
        lines.append(fold("PHOTO;ENCODING=b;TYPE=PNG:" + photo))
    if rng.random() < 0.3:
        # What other programs leave behind, and what must survive every edit.
        lines.append(fold("item1.X-ABLabel:_$!<Other>!$_"))
        lines.append(fold("X-SOCIALPROFILE;TYPE=mastodon:https://social.example/@" + ascii_slug(person.first)))
    lines.append(b"END:VCARD\r\n")
    return b"".join(lines)


def card21(person, with_uid, rng):
    lines = [b"BEGIN:VCARD\r\n", b"VERSION:2.1\r\n"]
    lines.append(line21("N", "%s;%s;;;" % (person.last, person.first)))
    lines.append(line21("FN", person.name))
    lines.append(line21("TEL", person.mobile, ";CELL;PREF"))
    if person.home_phone:
        lines.append(line21("TEL", person.home_phone, ";HOME"))
    lines.append(line21("EMAIL", person.private_email, ";INTERNET"))
    if person.note:
        lines.append(line21("NOTE", person.note))
    if with_uid:
        lines.append(line21("UID", person.uid_personal))
    if person.photo_personal and rng.random() < 0.5:
        photo = base64.b64encode(png_avatar(person.photo_colour)).decode("ascii")
        lines.append(b"PHOTO;ENCODING=BASE64;TYPE=PNG:\r\n")
        for i in range(0, len(photo), 72):
            lines.append(b"  " + photo[i:i + 72].encode("ascii") + b"\r\n")
        lines.append(b"\r\n")
    lines.append(b"END:VCARD\r\n")
    return b"".join(lines)


def card40(person, rng, name=None):
    lines = [b"BEGIN:VCARD\r\n", b"VERSION:4.0\r\n"]
    lines.append(fold("UID:urn:uuid:" + person.uid_work))
    lines.append(fold("FN:" + escape(name or person.name)))
    lines.append(fold("N:%s;%s;;;" % (escape(person.last), escape(person.first))))
    lines.append(fold("ORG:" + escape(person.company)))
    lines.append(fold("TITLE:" + escape(person.title)))
    lines.append(fold("EMAIL;TYPE=work;PREF=1:" + person.work_email))
    if rng.random() < 0.25:
        lines.append(fold("EMAIL;TYPE=home;PREF=2:" + person.private_email))
    lines.append(fold("TEL;VALUE=uri;TYPE=\"work,voice\":tel:" + person.work_phone))
    if rng.random() < 0.3:
        lines.append(fold("TEL;VALUE=uri;TYPE=cell:tel:" + person.mobile))
    lines.append(fold("CATEGORIES:" + ",".join(escape(g) for g in person.work_groups)))
    if person.photo_work:
        photo = base64.b64encode(png_avatar(person.photo_colour)).decode("ascii")
        lines.append(fold("PHOTO:data:image/png;base64," + photo))
    if rng.random() < 0.2:
        lines.append(fold("URL;TYPE=work:https://%s/people/%s" % (COMPANIES[0][1], ascii_slug(person.last))))
    lines.append(b"END:VCARD\r\n")
    return b"".join(lines)


def miscased(name, rng):
    """The same name as someone typed it in a hurry."""
    style = rng.choice(["lower", "title", "upper-last"])
    if style == "upper-last":
        first, _, last = name.partition(" ")
        changed = first + " " + last.upper()
    elif style == "title":
        changed = " ".join(part[:1].upper() + part[1:] for part in name.split(" "))
    else:
        changed = name.lower()
    return changed if changed != name else name.lower()


def national(number):
    """"+1-617-555-0140" as people write it at home: "(617) 555-0140"."""
    _, area, exchange, line = number.split("-")
    return "(%s) %s-%s" % (area, exchange, line)


def without_accents(text):
    import unicodedata
    spelled = {"ø": "o", "Ø": "O", "ł": "l", "Ł": "L", "ß": "ss", "đ": "d"}
    text = "".join(spelled.get(c, c) for c in text)
    return "".join(c for c in unicodedata.normalize("NFKD", text) if not unicodedata.combining(c))


def plain_card(fn, n=None, emails=(), phones=(), note=None, uid=None):
    lines = [b"BEGIN:VCARD\r\n", b"VERSION:3.0\r\n"]
    if uid:
        lines.append(fold("UID:" + uid))
    lines.append(fold("FN:" + escape(fn)))
    if n:
        lines.append(fold("N:%s;%s;;;" % (escape(n[0]), escape(n[1]))))
    for email in emails:
        lines.append(fold("EMAIL;TYPE=INTERNET:" + email))
    for phone in phones:
        lines.append(fold("TEL;TYPE=VOICE:" + phone))
    if note:
        lines.append(fold("NOTE:" + escape(note)))
    lines.append(b"END:VCARD\r\n")
    return b"".join(lines)


NICKNAMES_OF = {"William": "Bill", "Samuel": "Sam", "David": "Dave"}

TYPO = {"Mendes": "Mendez", "Lindqvist": "Lindquist", "Johansson": "Johanson", "Zimmermann": "Zimmerman",
        "Andersson": "Anderson", "Hoffmann": "Hofmann", "Papadopoulos": "Papadopolous", "Achterberg": "Achterburg"}


def variations(rng, personal_only, both, work_only):
    """A card file as a mail client or an old phone exports it: the same
    people again, written the ways people write them, and some other people
    who only look alike."""
    def uid():
        return str(uuid.UUID(int=rng.getrandbits(128), version=4))

    known = personal_only[:80] + both[:45]
    cards = []
    accented = [p for p in known if without_accents(p.name) != p.name]
    # Without accents, with the mobile number written the national way.
    for p in accented[:4]:
        cards.append(plain_card(without_accents(p.name), phones=[national(p.mobile)], uid=uid()))
    plain = [p for p in known if p not in accented[:4]]
    rng.shuffle(plain)
    # "Family, Given", with the private address.
    for p in plain[:4]:
        cards.append(plain_card("%s, %s" % (p.last, p.first), emails=[p.private_email.upper()], uid=uid()))
    # Only an e-mail address: what a mail client keeps of a correspondent.
    for p in plain[4:8]:
        cards.append(plain_card(p.private_email, emails=[p.private_email], uid=uid()))
    # The same number in another format, under the same name.
    for p in plain[8:11]:
        cards.append(plain_card(p.name, phones=[national(p.mobile).replace("(", "").replace(") ", ".").replace("-", ".")],
                                uid=uid()))
    # An initial, and nothing else.
    for p in plain[11:13]:
        cards.append(plain_card("%s. %s" % (p.first[0], p.last), n=(p.last, p.first[0] + "."), uid=uid()))
    # A nickname with the same address.
    for p in [p for p in known if p.first in NICKNAMES_OF][:2]:
        cards.append(plain_card("%s %s" % (NICKNAMES_OF[p.first], p.last), emails=[p.private_email], uid=uid()))
    # A typo in the family name.
    for p in [p for p in known if p.last in TYPO][:2]:
        cards.append(plain_card("%s %s" % (p.first, TYPO[p.last]), uid=uid()))
    # Other people: the same name as somebody in the books, reached elsewhere...
    for p in plain[13:15]:
        cards.append(plain_card(p.name, emails=["%s%d@other.example" % (ascii_slug(p.first), rng.randint(10, 99))],
                                phones=["+44 20 7946 %04d" % rng.randint(0, 9999)],
                                note="Not the %s from school." % p.first, uid=uid()))
    # ...and family members who share a home phone and the family name.
    for p in [p for p in known if p.home_phone][:3]:
        relative = rng.choice([f for f in FIRST_NAMES if f != p.first])
        cards.append(plain_card("%s %s" % (relative, p.last), phones=[p.home_phone],
                                emails=["%s@family.example" % ascii_slug(relative)], uid=uid()))
    return b"".join(cards)


def unique_name(files, folder, person):
    base = "%s/%s-%s" % (folder, ascii_slug(person.first), ascii_slug(person.last))
    name = base + ".vcf"
    counter = 2
    while name in files:
        name = "%s-%d.vcf" % (base, counter)
        counter += 1
    return name


def build(out_dir):
    rng = random.Random(SEED)
    people = []
    used = set()
    while len(people) < 250:
        first = rng.choice(FIRST_NAMES)
        last = rng.choice(LAST_NAMES if rng.random() > 0.05 else CASE_PRONE_LAST_NAMES)
        if (first, last) in used:
            continue
        used.add((first, last))
        people.append(Person(rng, first, last))

    rng.shuffle(people)
    personal_only = people[:110]
    both = people[110:170]
    work_only = people[170:]
    # People in both books, some under a name in other letters' case in the work book.
    miscased_names = {id(p): miscased(p.name, rng) for p in both[:8]}

    files = {}

    personal = sorted(personal_only[:80] + both[:45], key=lambda p: (p.last, p.first))
    files["personal/contacts.vcf"] = b"".join(card30(p, "personal", rng) for p in personal)

    family = sorted(personal_only[80:100], key=lambda p: p.first)
    # A phone export: vCard 2.1, quoted-printable, and not every card has a UID.
    files["personal/phone-export.vcf"] = b"".join(card21(p, with_uid=(i % 3 != 0), rng=rng) for i, p in enumerate(family))

    for p in personal_only[100:] + both[45:50]:
        files[unique_name(files, "personal/single", p)] = card30(p, "personal", rng)
    # A person exported twice from two devices: the same name, a card without UID in the phone export.
    files["personal/phone-export.vcf"] += card21(both[50], with_uid=False, rng=rng)

    colleagues = sorted(both[:40] + work_only[:40], key=lambda p: (p.company, p.last))
    files["work/colleagues.vcf"] = b"".join(card40(p, rng, miscased_names.get(id(p))) for p in colleagues)

    for p in sorted(both[40:] + work_only[40:], key=lambda p: (p.last, p.first)):
        files[unique_name(files, "work/clients", p)] = card30(p, "work", rng)

    # Drawn from a generator of their own, so that the cards above stay as they were.
    files["personal/imported.vcf"] = variations(random.Random(SEED + 1), personal_only, both, work_only)

    for name, data in files.items():
        path = os.path.join(out_dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return sorted(files)


def same_tree(a, b, names):
    for name in names:
        if not os.path.exists(os.path.join(a, name)) or not filecmp.cmp(os.path.join(a, name), os.path.join(b, name), shallow=False):
            return False
    for book in ("personal", "work"):
        for root, _, entries in os.walk(os.path.join(a, book)):
            for entry in entries:
                if os.path.relpath(os.path.join(root, entry), a) not in names:
                    return False
    return True


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare a fresh run with the committed files")
    parser.add_argument("--out", default=here, help="folder to write personal/ and work/ into")
    args = parser.parse_args()

    if args.check:
        with tempfile.TemporaryDirectory() as scratch:
            names = build(scratch)
            if not same_tree(here, scratch, names):
                print("the committed address books differ from a fresh run of generate.py", file=sys.stderr)
                return 1
        return 0

    names = build(args.out)
    cards = 0
    for name in names:
        with open(os.path.join(args.out, name), "rb") as f:
            cards += f.read().count(b"BEGIN:VCARD")
    print("wrote %d cards in %d files under %s" % (cards, len(names), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
