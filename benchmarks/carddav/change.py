# Another client: changes the name of the first N cards of a book over HTTP.
import base64
import sys
import urllib.request

book, user, password, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
headers = {"User-Agent": "bench-helper", "Content-Type": "text/vcard"}
if user:
    token = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
    headers["Authorization"] = "Basic " + token
for i in range(count):
    url = "%scard-%d.vcf" % (book, i)
    with urllib.request.urlopen(urllib.request.Request(url, headers=headers)) as reply:
        text = reply.read().decode()
    text = text.replace("FN:Person %d" % i, "FN:Person %d changed" % i, 1)
    urllib.request.urlopen(urllib.request.Request(url, data=text.encode(), method="PUT",
                                                  headers=headers)).read()
