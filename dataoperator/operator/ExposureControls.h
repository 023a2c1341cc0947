// The control ids of the exposed-parameters rollout, shared by the
// "Parameters" block's slot declarations (which bind each slot to its
// controls), the thirty rollout templates (which hold every control once)
// and the rollout's layout (which takes the controls of a pool in order).
// The n-th control of a value pool shows the n-th slot of its kind.
#pragma once

namespace RADudeda {

namespace ExposureControls {

// The hidden box whose size defines the layout unit.
inline constexpr int kReferenceBox = 1256;

inline constexpr int kGroupBoxes[8] = {1247, 1249, 1250, 1251, 1252, 1253, 1254, 1255};
inline constexpr int kLabels[30] = {1292, 1295, 1298, 1293, 1296, 1299, 1294, 1297, 1300, 1302,
                                    1303, 1304, 1305, 1306, 1307, 1308, 1352, 1369, 1370, 1371,
                                    1618, 1619, 1620, 1621, 1622, 1623, 1624, 1625, 1626, 1627};
// Edit and spinner of each spinner slot.
inline constexpr int kIntSlots[16][2] = {{1309, 1310}, {1312, 1313}, {1314, 1315}, {1311, 1316}, {1317, 1318},
                                         {1319, 1320}, {1321, 1322}, {1323, 1324}, {1325, 1326}, {1327, 1328},
                                         {1329, 1330}, {1331, 1332}, {1333, 1334}, {1335, 1336}, {1338, 1339},
                                         {1340, 1341}};
inline constexpr int kFloatSlots[16][2] = {{1353, 1354}, {1355, 1356}, {1357, 1358}, {1359, 1360}, {1361, 1362},
                                           {1363, 1364}, {1365, 1366}, {1367, 1368}, {1377, 1378}, {1379, 1380},
                                           {1381, 1382}, {1383, 1384}, {1385, 1386}, {1387, 1388}, {1389, 1390},
                                           {1391, 1392}};
inline constexpr int kTimeSlots[11][2] = {{1445, 1446}, {1451, 1452}, {1457, 1458}, {1463, 1464},
                                          {1469, 1470}, {1475, 1476}, {1481, 1482}, {1487, 1488},
                                          {1493, 1494}, {1499, 1500}, {1597, 1598}};
inline constexpr int kWorldSlots[16][2] = {{1401, 1402}, {1403, 1404}, {1405, 1406}, {1407, 1408}, {1409, 1410},
                                           {1411, 1412}, {1413, 1414}, {1415, 1416}, {1417, 1418}, {1419, 1420},
                                           {1421, 1422}, {1423, 1424}, {1425, 1426}, {1427, 1428}, {1429, 1430},
                                           {1431, 1432}};
inline constexpr int kPercentSlots[11][2] = {{1441, 1442}, {1447, 1448}, {1453, 1454}, {1459, 1460},
                                             {1465, 1466}, {1471, 1472}, {1477, 1478}, {1483, 1484},
                                             {1489, 1490}, {1495, 1496}, {1593, 1594}};
inline constexpr int kAngleSlots[11][2] = {{1443, 1444}, {1449, 1450}, {1455, 1456}, {1461, 1462},
                                           {1467, 1468}, {1473, 1474}, {1479, 1480}, {1485, 1486},
                                           {1491, 1492}, {1497, 1498}, {1595, 1596}};
// Check boxes 1136 to 1151 and drop-down lists 1112 to 1119.
inline constexpr int kFirstCheckBox = 1136;
inline constexpr int kFirstList = 1112;
inline constexpr int kNodeButtons[6] = {1301, 1337, 1342, 1343, 1344, 1345};
// Node lists: list box, "Add", "By List", "Remove".
inline constexpr int kNodeLists[2][4] = {{1186, 1188, 1350, 1189}, {1187, 1190, 1351, 1191}};
inline constexpr int kStringButtons[2] = {1400, 1433};
// String lists: list box, "Add By List", "Remove".
inline constexpr int kStringLists[2][3] = {{1192, 1372, 1373}, {1193, 1374, 1375}};

}  // namespace ExposureControls

}  // namespace RADudeda
