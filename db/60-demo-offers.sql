-- database: offers
-- Demo rows of the offers database: the users for a first login, holidays,
-- one client, one fitter and one organisation. Orders are made by the program.

-- Users, named in capitals as the login window writes them (each gets a models database of his
-- own), with salted hashes of their passwords like every other user: DEMO / demo, MANAGER / manager.
INSERT INTO USERS (ID, NAME, PASSWRD, CSID, FILT) VALUES (1, 'DEMO', 'pbkdf2-sha256$20000$XSweCn87SeKhxNj2C556Ew==$7jfSfXjgG76BpubLgI/z+csr8WzcRW+QeNYZVRHDHqA=', NULL, '-');
INSERT INTO USERS (ID, NAME, PASSWRD, CSID, FILT) VALUES (2, 'MANAGER', 'pbkdf2-sha256$20000$w6kXS+IPXWqLHk9wktY8hQ==$4Raa4UHofe270eMo/V2FO3ppOmNB2zdizfY3c6c6wT8=', NULL, '-');
SET GENERATOR USERS_ID TO 2;

-- Holidays recurring every year (Y empty = this year), new rows from 1000 on.
INSERT INTO HOLIDAYS (ID, NAME, D, M) VALUES (1, '8 марта', 8, 3);
INSERT INTO HOLIDAYS (ID, NAME, D, M) VALUES (2, 'День Конституции', 28, 6);
INSERT INTO HOLIDAYS (ID, NAME, D, M) VALUES (3, 'День Независимости', 24, 8);
SET GENERATOR HOLIDAYS_ID TO 1000;

-- A client to pick in the order header.
INSERT INTO CLIENTS (ID, PID, NAME, CITY, ADDR, N, O, CTYPEID, TEL, CFROMID)
  VALUES (1, 0, 'Петренко Иван', 'Киев', 'ул. Садовая', '5', '12', 0, '+380 44 000 00 00', 0);
SET GENERATOR CLIENTS_ID TO 1;

INSERT INTO MAKERS (ID, PID, NAME) VALUES (1, 0, 'Бригада 1');
SET GENERATOR MAKERS_ID TO 1;

INSERT INTO ORGANS (ID, NAME, ZDSC) VALUES (1, 'ООО Демо-Окна', 'Киев, ул. Заводская, 1');
SET GENERATOR ORGANS_ID TO 1;
