 01101410000102|
 0110241000008A|
 0110250000020A|
 0110341000005A|
 01104410000082|
 01104500000102|
 01104610000062|
 01105410000102|
 0200101<?>Items and pages|
 0200403Code:|
 0210424010105A|
 0200503Button text:|
 0210524010230A|
 0200603Price (VAT incl.):|
 02106240103102|
 0200703VAT %:|
 02107240104062|
 0200803Stock:|
 02108240105102|
 0201003Sold since close:|
 02110240106102|
 0201103Amount since close:|
 02111240107122|
 0201203Sold in period:|
 02112240108102|
 0201303Amount in period:|
 02113240109122|
 0201703A page has a code of two characters; its items have the|
 0201803page's code and three more. Add /#n (0 to 10) to a button|
 0201903text for its colour; on a page it colours all its items.|
 0202003Price 0.00 asks for the price at the sale.|
